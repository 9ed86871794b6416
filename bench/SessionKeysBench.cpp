// Sealing and opening session frames as the sealed channel does (straight into the wire
// form, one cipher context per direction), beside raw OpenSSL AES-256-GCM with one reused
// context on preallocated buffers, in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "core/crypto/SessionKeys.hpp"
#include "core/proto/Frame.hpp"

namespace {

using namespace aidra;

const Bytes ikm(32, 0x42);
const Bytes salt(16, 0x24);

Bytes payload(std::size_t size) { return Bytes(size, 0xA5); }

void sizes(benchmark::internal::Benchmark* b) {
    for (const long size : {100L, 1536L, 65'536L, 1'048'576L}) b->Arg(size);
}

void bytesProcessed(benchmark::State& state, std::size_t size) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

// Ours: the whole wire form of a sealed frame (header, sequence, ciphertext, tag) in one
// new buffer, ready to hand to the transport.
void BM_SealOurs(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    SessionKeys keys(ikm, salt);
    const Bytes plaintext = payload(size);
    for (auto _ : state) {
        Bytes wire = keys.sealEncoded(MsgType::video, 0, Direction::agentToViewer, plaintext);
        benchmark::DoNotOptimize(wire.data());
    }
    bytesProcessed(state, size);
}

// Sealed wire frames with rising sequence numbers, for the open benchmarks.
struct SealedBatch {
    std::vector<Bytes> wires;
    explicit SealedBatch(std::size_t size) {
        SessionKeys sender(ikm, salt);
        const Bytes plaintext = payload(size);
        const std::size_t count = std::max<std::size_t>(4, (4u << 20) / (size + 24));
        for (std::size_t i = 0; i < count; ++i)
            wires.push_back(sender.sealEncoded(MsgType::video, 0, Direction::agentToViewer, plaintext));
    }
};

// Ours: a received message opened in place, as the channel does. Both open benchmarks first
// copy the message into the buffer they open (opening destroys the ciphertext).
void BM_OpenOurs(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const SealedBatch batch(size);
    Bytes scratch(batch.wires[0].size());
    // A new receiver for each pass over the batch, as the sequence numbers start again.
    auto receiver = std::make_unique<SessionKeys>(ikm, salt);
    std::size_t next = 0;
    for (auto _ : state) {
        if (next == batch.wires.size()) {
            state.PauseTiming();
            receiver = std::make_unique<SessionKeys>(ikm, salt);
            next = 0;
            state.ResumeTiming();
        }
        std::memcpy(scratch.data(), batch.wires[next++].data(), scratch.size());
        const Frame::View frame = Frame::decodeView(scratch);
        auto plaintext = receiver->openInPlace(Direction::agentToViewer, frame.header(),
                                               std::span(scratch).subspan(Frame::headerLength));
        benchmark::DoNotOptimize(plaintext.data());
    }
    bytesProcessed(state, size);
}

// Raw EVP: the cipher fetched and the key set once; each frame sets only its nonce.
struct RawGcm {
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();

    explicit RawGcm(bool encrypt) {
        const Bytes key = SessionKeys(ikm, salt).keyBytes(Direction::agentToViewer);
        EVP_CipherInit_ex2(ctx, cipher, key.data(), nullptr, encrypt ? 1 : 0, nullptr);
    }
    ~RawGcm() {
        EVP_CIPHER_CTX_free(ctx);
        EVP_CIPHER_free(cipher);
    }

    void seal(const unsigned char* iv, const Frame::Header& aad, const Bytes& in, unsigned char* out) const {
        int n = 0;
        EVP_EncryptInit_ex2(ctx, nullptr, nullptr, iv, nullptr);
        EVP_EncryptUpdate(ctx, nullptr, &n, aad.data(), static_cast<int>(aad.size()));
        EVP_EncryptUpdate(ctx, out, &n, in.data(), static_cast<int>(in.size()));
        EVP_EncryptFinal_ex(ctx, out + n, &n);
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out + in.size());
    }
    // Opens the body of a wire frame in place.
    bool open(Bytes& wire) const {
        unsigned char* body = wire.data() + Frame::headerLength;
        const std::size_t n = wire.size() - Frame::headerLength - 24;
        unsigned char nonce[12] = {0, 0, 0, 0};
        std::memcpy(nonce + 4, body, 8);
        int written = 0;
        EVP_DecryptInit_ex2(ctx, nullptr, nullptr, nonce, nullptr);
        EVP_DecryptUpdate(ctx, nullptr, &written, wire.data(), static_cast<int>(Frame::headerLength));
        EVP_DecryptUpdate(ctx, body + 8, &written, body + 8, static_cast<int>(n));
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, body + 8 + n);
        return EVP_DecryptFinal_ex(ctx, body + 8 + written, &written) == 1;
    }
};

void BM_SealRawReusedContext(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const RawGcm gcm(true);
    const Bytes plaintext = payload(size);
    const Frame::Header aad = Frame::header(MsgType::video, 0, size + 24);
    Bytes out(size + 16);
    std::uint64_t seq = 0;
    for (auto _ : state) {
        const auto iv = SessionKeys::nonce(seq++);
        gcm.seal(iv.data(), aad, plaintext, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    bytesProcessed(state, size);
}

void BM_OpenRawReusedContext(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const RawGcm gcm(false);
    const SealedBatch batch(size);
    Bytes scratch(batch.wires[0].size());
    std::size_t next = 0;
    for (auto _ : state) {
        if (next == batch.wires.size()) next = 0;
        std::memcpy(scratch.data(), batch.wires[next++].data(), scratch.size());
        if (!gcm.open(scratch)) state.SkipWithError("authentication failed");
        benchmark::DoNotOptimize(scratch.data());
    }
    bytesProcessed(state, size);
}

BENCHMARK(BM_SealOurs)->Apply(sizes);
BENCHMARK(BM_SealRawReusedContext)->Apply(sizes);
BENCHMARK(BM_OpenOurs)->Apply(sizes);
BENCHMARK(BM_OpenRawReusedContext)->Apply(sizes);

}  // namespace
