#pragma once
#include <vector>
#include "low/more.hpp"
