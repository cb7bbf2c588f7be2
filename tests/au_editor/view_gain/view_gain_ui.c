/* The gain's own editor: an X11 window inside the one the host gives,
 * 320 x 200 pixels at a View size of 0 and 520 x 300 at 1, which tells
 * the host its size whenever it changes. It draws four coloured bars and
 * a frame, on a connection of its own. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <lv2/ui/ui.h>

#define VIEW_GAIN_UI_URI "urn:tundrel:test:view-gain#ui"

/* The SIZE index of the plugin's port enum, repeated here by hand; the two must change together. */
enum { SIZE_PORT = 5 };

typedef struct {
    Display* dpy;
    Window win;
    GC gc;
    int w, h;
    LV2UI_Resize resize;
    int has_resize;
} View;

/* Maps the control to pixels, rounding to nearest: 0.5 gives 420 x 250. Both limits are applied
   first, so the window stays between 320 x 200 and 520 x 300. */
static void size_for(float v, int* w, int* h) {
    /* Written as a negated comparison so that NaN, which fails every comparison, also becomes 0
       instead of reaching the cast to int. */
    if (!(v >= 0.0f)) v = 0.0f;
    if (v > 1.0f) v = 1.0f;
    *w = 320 + (int)(v * 200.0f + 0.5f);
    *h = 200 + (int)(v * 100.0f + 0.5f);
}

static void draw(View* v) {
    static const unsigned long BARS[4] = {0xd04030, 0x40a040, 0x3060d0, 0xe0c020};
    for (int i = 0; i < 4; ++i) {
        XSetForeground(v->dpy, v->gc, BARS[i]);
        /* At a width of 320 the step is 280 / 4 = 70, so the bars start at 20, 90, 160 and 230,
           each 62 wide with a gap of 8. They end 20 pixels above the bottom edge. */
        XFillRectangle(v->dpy, v->win, v->gc, 20 + i * (v->w - 40) / 4, 40, (unsigned)((v->w - 40) / 4 - 8),
                       (unsigned)(v->h - 60));
    }
    XSetForeground(v->dpy, v->gc, 0xffffff);
    XDrawRectangle(v->dpy, v->win, v->gc, 2, 2, (unsigned)(v->w - 5), (unsigned)(v->h - 5));
    XDrawString(v->dpy, v->win, v->gc, 20, 26, "View gain", 9);
    XFlush(v->dpy);
}

static LV2UI_Handle instantiate(const LV2UI_Descriptor* d, const char* plugin, const char* bundle,
                                LV2UI_Write_Function write, LV2UI_Controller c, LV2UI_Widget* widget,
                                const LV2_Feature* const* features) {
    (void)d, (void)plugin, (void)bundle, (void)write, (void)c;
    Window parent = 0;
    View* v = calloc(1, sizeof(View));
    if (!v) return NULL;
    /* The LV2 feature array ends with a null entry, and the array itself may be null. */
    for (int i = 0; features && features[i]; ++i) {
        if (!strcmp(features[i]->URI, LV2_UI__parent)) parent = (Window)(uintptr_t)features[i]->data;
        if (!strcmp(features[i]->URI, LV2_UI__resize) && features[i]->data) {
            v->resize = *(const LV2UI_Resize*)features[i]->data;
            v->has_resize = 1;
        }
    }
    /* Without a parent no connection is opened, so a missing parent and a failed open share the
       one exit below. */
    v->dpy = parent ? XOpenDisplay(NULL) : NULL;
    if (!v->dpy) {
        free(v);
        return NULL;
    }
    size_for(0.0f, &v->w, &v->h);
    v->win = XCreateSimpleWindow(v->dpy, parent, 0, 0, (unsigned)v->w, (unsigned)v->h, 0, 0, 0x202020);
    /* Selected before the window is mapped, so the first Expose is not missed; idle draws in
       answer to it. */
    XSelectInput(v->dpy, v->win, ExposureMask);
    v->gc = XCreateGC(v->dpy, v->win, 0, NULL);
    XMapWindow(v->dpy, v->win);
    /* Waits until the server has handled the requests, so the window exists before its id goes to
       the host, which may use another connection. */
    XSync(v->dpy, False);
    if (v->has_resize) v->resize.ui_resize(v->resize.handle, v->w, v->h);
    *widget = (LV2UI_Widget)(uintptr_t)v->win;
    return v;
}

static void cleanup(LV2UI_Handle h) {
    View* v = (View*)h;
    /* The graphics context and window are released while the connection they need is still open. */
    XFreeGC(v->dpy, v->gc);
    XDestroyWindow(v->dpy, v->win);
    XCloseDisplay(v->dpy);
    free(v);
}

static void port_event(LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    View* v = (View*)h;
    if (port != SIZE_PORT || format != 0 || size != sizeof(float)) return;
    int w = 0, hh = 0;
    size_for(*(const float*)buffer, &w, &hh);
    /* An unchanged size ends here, so repeated values cause neither a redraw nor another resize
       call to the host. */
    if (w == v->w && hh == v->h) return;
    v->w = w;
    v->h = hh;
    XResizeWindow(v->dpy, v->win, (unsigned)w, (unsigned)hh);
    /* Zero width and height mean up to the window's edges, and True asks for an Expose. That makes
       idle redraw the whole picture at the new size, even after shrinking. */
    XClearArea(v->dpy, v->win, 0, 0, 0, 0, True);
    XSync(v->dpy, False);
    if (v->has_resize) v->resize.ui_resize(v->resize.handle, w, hh);
}

static int idle(LV2UI_Handle h) {
    View* v = (View*)h;
    int exposed = 0;
    /* Empties the queue first, so a run of Expose events costs one draw. XPending keeps XNextEvent
       from blocking the host's thread. */
    while (XPending(v->dpy)) {
        XEvent e;
        XNextEvent(v->dpy, &e);
        if (e.type == Expose) exposed = 1;
    }
    if (exposed) draw(v);
    return 0;
}

static const void* extension_data(const char* uri) {
    static const LV2UI_Idle_Interface IDLE = {idle};
    return strcmp(uri, LV2_UI__idleInterface) ? NULL : &IDLE;
}

static const LV2UI_Descriptor DESCRIPTOR = {VIEW_GAIN_UI_URI, instantiate, cleanup, port_event, extension_data};

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) { return index == 0 ? &DESCRIPTOR : NULL; }
