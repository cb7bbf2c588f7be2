#pragma once
#include "core/core.h"
#include "lowlib/low.hpp"
