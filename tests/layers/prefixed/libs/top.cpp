#include "core/plug/plug.h"
#include "lowlib/low.hpp"
