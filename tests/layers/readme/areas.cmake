# low <- mid <- high, as the build would write them.
set(TDL_AREAS low mid high)
set(TDL_AREA_DIR_low src/low)
set(TDL_AREA_DEPS_low)
set(TDL_AREA_DIR_mid src/mid)
set(TDL_AREA_DEPS_mid low)
set(TDL_AREA_DIR_high src/high)
set(TDL_AREA_DEPS_high mid low)
