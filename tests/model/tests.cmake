# The import corpus tests read the GFM reference examples Debian ships gzipped.
find_package(ZLIB REQUIRED)
target_link_libraries(nivlet-tests PRIVATE ZLIB::ZLIB)
