// Clearing the history of a libresample converter. The library keeps its
// input history, the overlap region behind it and its pending output inside
// the handle and offers no call to silence them. The handle of the Debian
// library (0.1.3) starts with the layout below; it is checked against what the
// public interface reports before it is written to, and a handle that does not
// match is left alone.

#include <libresample.h>

#include <cstring>

#include "synthLib/resampler.hpp"

namespace {

struct ResampleHandleLayout {
    float* imp;
    float* impD;
    float lpScl;
    unsigned int nmult;
    unsigned int nwing;
    double minFactor;
    double maxFactor;
    unsigned int xSize;
    float* x;
    unsigned int xp;
    unsigned int xRead;
    unsigned int xOff;
    unsigned int ySize;
    float* y;
    unsigned int yp;
    double time;
};

bool layoutMatches(const ResampleHandleLayout* h) {
    const int width = resample_get_filter_width(h);
    if (width <= 0 || h->xOff != static_cast<unsigned int>(width)) return false;
    if (!h->x || !h->y || !h->imp || !h->impD) return false;
    if (h->xSize < 2 * h->xOff + 10 || h->xSize > (1u << 24)) return false;
    if (h->minFactor <= 0.0 || h->maxFactor < h->minFactor) return false;
    const auto expectedY = static_cast<unsigned int>(static_cast<double>(h->xSize) * h->maxFactor + 2.0);
    if (h->ySize != expectedY) return false;
    if (h->xp > h->xSize + h->xOff || h->xRead > h->xSize + h->xOff || h->yp > h->ySize) return false;
    return true;
}

}  // namespace

namespace synthLib {
bool resampleHistoryLayoutKnown(const void* handle) {
    return handle && layoutMatches(static_cast<const ResampleHandleLayout*>(handle));
}
}  // namespace synthLib

extern "C" void resample_clear_history(void* handle) {
    if (!handle) return;
    auto* h = static_cast<ResampleHandleLayout*>(handle);
    if (!layoutMatches(h)) return;
    std::memset(h->x, 0, sizeof(float) * (static_cast<size_t>(h->xSize) + h->xOff));
    std::memset(h->y, 0, sizeof(float) * h->ySize);
}
