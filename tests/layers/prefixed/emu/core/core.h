#pragma once
#include "lowlib/low.hpp"
#include "core/sub/sub.h"
#include "core/plug/plug.h"
