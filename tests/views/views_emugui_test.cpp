// The emulated instruments' windows drawn by the program: the Import ROM
// window after a recognised Virus OS was installed, and the editor pages'
// boxes (the Virus editor's parameter sections, the ROM and PATCHES boxes),
// a library emulator's Parameters page, the Virus's and a library
// emulator's patch bar and browser, and the
// Virus editor's and the library emulators' front panels and the Doriv's.
#include <gtest/gtest.h>

#include "shots.hpp"

using namespace views;

TEST(Views, EmulatorImportWindowAndEditorBoxes) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed, so no view can be drawn without a display";
    for (const char* view : {"emu-import", "emu-editor", "emu-sound", "emu-patches", "emu-gear-patches", "emu-panel", "emu-gear-panel-0",
                             "emu-gear-panel-1", "emu-gear-panel-2", "emu-gear-panel-3", "emu-gear-panel-4",
                             "emu-doriv-panel"}) {
        std::string error;
        const Image img = shot(view, std::string("TDL_VIEW=") + view + " TDL_THEME=slate TDL_ROM_DIR=/roms", "", &error);
        ASSERT_GT(img.width, 0) << error;
        compare_with_reference(img, view, {status_device(img)});
    }
}
