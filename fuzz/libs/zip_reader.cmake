# The same archives as the extraction's target start from.
include(${CMAKE_CURRENT_LIST_DIR}/zip_extract.cmake)
