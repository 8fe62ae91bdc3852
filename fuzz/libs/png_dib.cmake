# The same pictures and libpng as the decoder's target; libpng also gives
# the untransformed samples the other path builds its bitmap from.
include(${CMAKE_CURRENT_LIST_DIR}/image_load.cmake)
