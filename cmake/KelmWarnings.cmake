# Warnings for our own code. Third-party headers come in as SYSTEM includes
# (pkg-config imported targets are), so they never trip these.
add_library(kelm_warnings INTERFACE)
target_compile_options(kelm_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wnull-dereference
  -Wformat=2 -Wimplicit-fallthrough -Wno-unused-parameter -Wno-missing-field-initializers)
if(KELM_WERROR)
  target_compile_options(kelm_warnings INTERFACE -Werror)
endif()

# kelm_target(<target>): the project's compile settings for one of our own targets.
function(kelm_target target)
  target_link_libraries(${target} PRIVATE kelm_warnings)
endfunction()
