# vortrel_warnings(target): the warning set every target of the suite builds with.
add_library(vortrel_warnings INTERFACE)
target_compile_options(vortrel_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wcast-align
  -Wimplicit-fallthrough -Wno-missing-field-initializers)
