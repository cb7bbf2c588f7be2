# Areas outside src/, included under prefixes other than their names:
# emu_low <- emu_core <- plug <- top. plug lies inside emu_core's folder; the
# rest of that folder (sub/) belongs to emu_core.
set(TDL_AREAS emu_low emu_core plug top)
set(TDL_AREA_DIR_emu_low emu/framework/lowlib)
set(TDL_AREA_PREFIX_emu_low lowlib)
set(TDL_AREA_DEPS_emu_low)
set(TDL_AREA_DIR_emu_core emu/core)
set(TDL_AREA_PREFIX_emu_core core)
set(TDL_AREA_DEPS_emu_core emu_low)
set(TDL_AREA_DIR_plug emu/core/plug)
set(TDL_AREA_PREFIX_plug core/plug)
set(TDL_AREA_DEPS_plug emu_core)
set(TDL_AREA_DIR_top libs)
set(TDL_AREA_DEPS_top plug)
