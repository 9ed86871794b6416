/*
 * Maps each failure kind of the all-screens composition to its fixed French description, which
 * what() also returns.
 */
#include "core/capture/MosaicCaptureError.hpp"

namespace aidra {

const char* MosaicCaptureError::description() const noexcept {
    // The texts are string literals, so the returned pointer stays valid for the whole program.
    switch (kind_) {
        case Kind::pixelBufferPool: return "impossible de préparer la mémoire de la mosaïque d’écrans";
        case Kind::pixelBuffer: return "impossible d’allouer une image de la mosaïque d’écrans";
        case Kind::sampleBuffer: return "impossible de préparer une image de la mosaïque d’écrans";
        case Kind::stopped: return "capture de la mosaïque arrêtée pendant son démarrage";
    }
    return "";
}

}  // namespace aidra
