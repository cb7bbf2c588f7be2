#pragma once
#include "low/low.hpp"
#include "stray/stray.hpp"
