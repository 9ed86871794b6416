// Sealing and opening session frames, beside raw OpenSSL AES-256-GCM on the same buffers.
#include <benchmark/benchmark.h>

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

void BM_SessionKeysSeal(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    SessionKeys keys(ikm, salt);
    const Bytes plaintext = payload(size);
    for (auto _ : state) {
        Frame frame = keys.sealFrame(MsgType::video, 0, Direction::agentToViewer, plaintext);
        benchmark::DoNotOptimize(frame.payload.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

// Sealed frames with rising sequence numbers; both open benchmarks walk the same ones.
struct SealedBatch {
    std::vector<Frame> frames;
    explicit SealedBatch(std::size_t size) {
        SessionKeys sender(ikm, salt);
        const Bytes plaintext = payload(size);
        const std::size_t count = std::max<std::size_t>(4, (4u << 20) / (size + 24));
        for (std::size_t i = 0; i < count; ++i)
            frames.push_back(sender.sealFrame(MsgType::video, 0, Direction::agentToViewer, plaintext));
    }
};

void BM_SessionKeysOpen(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const SealedBatch batch(size);
    // A new receiver for each pass over the batch, as the sequence numbers start again.
    auto receiver = std::make_unique<SessionKeys>(ikm, salt);
    std::size_t next = 0;
    for (auto _ : state) {
        if (next == batch.frames.size()) {
            state.PauseTiming();
            receiver = std::make_unique<SessionKeys>(ikm, salt);
            next = 0;
            state.ResumeTiming();
        }
        Bytes opened = receiver->openFrame(batch.frames[next++], Direction::agentToViewer);
        benchmark::DoNotOptimize(opened.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

// Raw EVP with the cipher fetched once and output buffers allocated once: the floor.
struct RawGcm {
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    Bytes key = SessionKeys(ikm, salt).keyBytes(Direction::agentToViewer);
    ~RawGcm() { EVP_CIPHER_free(cipher); }

    void seal(const unsigned char* iv, const Frame::Header& aad, const Bytes& in, unsigned char* out) const {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int n = 0;
        EVP_EncryptInit_ex2(ctx, cipher, key.data(), iv, nullptr);
        EVP_EncryptUpdate(ctx, nullptr, &n, aad.data(), static_cast<int>(aad.size()));
        EVP_EncryptUpdate(ctx, out, &n, in.data(), static_cast<int>(in.size()));
        EVP_EncryptFinal_ex(ctx, out + n, &n);
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out + in.size());
        EVP_CIPHER_CTX_free(ctx);
    }
    bool open(const Frame& frame, unsigned char* out) const {
        const Bytes& body = frame.payload;
        const std::size_t n = body.size() - 24;
        const auto iv = SessionKeys::nonce(0);  // rebuilt below from the body's sequence
        unsigned char nonce[12];
        std::copy(iv.begin(), iv.begin() + 4, nonce);
        std::copy(body.begin(), body.begin() + 8, nonce + 4);
        const Frame::Header aad = frame.header();
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int written = 0;
        EVP_DecryptInit_ex2(ctx, cipher, key.data(), nonce, nullptr);
        EVP_DecryptUpdate(ctx, nullptr, &written, aad.data(), static_cast<int>(aad.size()));
        EVP_DecryptUpdate(ctx, out, &written, body.data() + 8, static_cast<int>(n));
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<unsigned char*>(body.data() + 8 + n));
        const bool ok = EVP_DecryptFinal_ex(ctx, out + written, &written) == 1;
        EVP_CIPHER_CTX_free(ctx);
        return ok;
    }
};

void BM_RawEvpSeal(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const RawGcm gcm;
    const Bytes plaintext = payload(size);
    const Frame::Header aad = Frame::header(MsgType::video, 0, size + 24);
    Bytes out(size + 16);
    std::uint64_t seq = 0;
    for (auto _ : state) {
        const auto iv = SessionKeys::nonce(seq++);
        gcm.seal(iv.data(), aad, plaintext, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

void BM_RawEvpOpen(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const RawGcm gcm;
    const SealedBatch batch(size);
    Bytes out(size);
    std::size_t next = 0;
    for (auto _ : state) {
        if (next == batch.frames.size()) next = 0;
        if (!gcm.open(batch.frames[next++], out.data())) state.SkipWithError("authentication failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

BENCHMARK(BM_SessionKeysSeal)->Apply(sizes);
BENCHMARK(BM_RawEvpSeal)->Apply(sizes);
BENCHMARK(BM_SessionKeysOpen)->Apply(sizes);
BENCHMARK(BM_RawEvpOpen)->Apply(sizes);

}  // namespace
