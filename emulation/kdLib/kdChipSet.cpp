/*
 * Lists, in the order copyRoutes applies them, the GRAM words passed between chips: {0, 1, 0x00,
 * 0x04} fills chip 1's words 0, 2 and 4 from chip 0's 0x80, 0x82 and 0x84.
 */
#include "kdLib/kdChipSet.h"

namespace kdLib::devices {

const std::vector<GramRoute>& keyboardRoutes() {
  static const std::vector<GramRoute> routes = {
      {0, 1, 0x00, 0x04}, {1, 2, 0x00, 0x0A}, {2, 3, 0x00, 0x0E}, {2, 3, 0x20, 0x22}};
  return routes;
}

const std::vector<GramRoute>& rackRoutes() {
  static const std::vector<GramRoute> routes = {
      {0, 1, 0x10, 0x16}, {1, 2, 0x00, 0x16}, {2, 3, 0x00, 0x16}, {3, 4, 0x00, 0x12}, {4, 0, 0x10, 0x12}};
  return routes;
}

}  // namespace kdLib::devices
