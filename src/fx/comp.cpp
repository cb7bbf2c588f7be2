/*
 * Builds the default compressor settings from the struct's member initialisers, so they start
 * switched off.
 */
#include "fx/comp.hpp"

namespace comp {
Comp Comp::defaults() { return Comp{}; }
void json_write(json::Out& o, const Comp& v) { json::json_write(o, v.data); }
void json_read(json::In& in, Comp& v) { json::json_read(in, v.data); }
}  // namespace comp
