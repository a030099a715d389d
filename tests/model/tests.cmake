# The import corpus tests read the Markdown spec examples Debian ships gzipped.
find_package(ZLIB REQUIRED)
target_link_libraries(nivlet-tests PRIVATE ZLIB::ZLIB)
