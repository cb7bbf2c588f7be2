#include "mid/mid.hpp"
#include "low/low.hpp"
#include "gtest/gtest.h"
#include "high.hpp"
