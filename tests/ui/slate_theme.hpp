// The theme the view tests draw with (Slate), shared by their files.
//
// Test thread only.
#pragma once

#include "ui/themes.hpp"

inline const theme::Theme& TH = theme::THEMES[*theme::find("slate")];
