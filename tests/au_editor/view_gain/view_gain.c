/* A stereo gain written for the editor tests: its level and a second
 * control that its own X11 editor reads as the size to take. */
#include <stdint.h>
#include <stdlib.h>

#include <lv2/core/lv2.h>

#define VIEW_GAIN_URI "urn:tundrel:test:view-gain"

/* The order is the port index connect_port receives. SIZE is 5, the index the editor listens on;
   connect_port drops it through its default case, so it never reaches the sound. */
enum { IN_L, IN_R, OUT_L, OUT_R, GAIN, SIZE, PORTS };

typedef struct {
    const float* in[2];
    float* out[2];
    const float* gain;
} Gain;

static LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* bundle, const LV2_Feature* const* f) {
    (void)d, (void)rate, (void)bundle, (void)f;
    /* Zeroed memory matters: run takes a null pointer as a port not yet connected. A failed
       allocation returns NULL, which tells an LV2 host that instantiation failed. */
    return calloc(1, sizeof(Gain));
}

static void connect_port(LV2_Handle h, uint32_t port, void* data) {
    Gain* g = (Gain*)h;
    switch (port) {
    case IN_L: g->in[0] = (const float*)data; break;
    case IN_R: g->in[1] = (const float*)data; break;
    case OUT_L: g->out[0] = (float*)data; break;
    case OUT_R: g->out[1] = (float*)data; break;
    case GAIN: g->gain = (const float*)data; break;
    default: break;
    }
}

static void run(LV2_Handle h, uint32_t n) {
    Gain* g = (Gain*)h;
    /* Read once per call, so the gain is constant over the block; an unconnected gain port passes
       the signal at 1.0. */
    const float k = g->gain ? *g->gain : 1.0f;
    for (int c = 0; c < 2; ++c)
        if (g->in[c] && g->out[c])
            for (uint32_t i = 0; i < n; ++i) g->out[c][i] = g->in[c][i] * k;
}

static void cleanup(LV2_Handle h) { free(h); }

static const LV2_Descriptor DESCRIPTOR = {VIEW_GAIN_URI, instantiate, connect_port, NULL, run, NULL, cleanup, NULL};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) { return index == 0 ? &DESCRIPTOR : NULL; }
