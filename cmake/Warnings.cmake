# Warning flags for every target of the project (not for Qt's generated code).
# The stricter ones (TESSARINE_STRICT_WARNINGS) are for the product's own
# targets and the tests; the fuzz targets pass NOT_PRODUCT.
function(tessarine_warnings target)
  cmake_parse_arguments(W "NOT_PRODUCT" "" "" ${ARGN})
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
      -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
      -Wimplicit-fallthrough)
    if(TESSARINE_STRICT_WARNINGS AND NOT W_NOT_PRODUCT)
      target_compile_options(${target} PRIVATE -Wconversion -Wsign-conversion -Wcast-qual
        -Wformat=2 -Wundef -Wdouble-promotion -Wextra-semi)
    endif()
    if(TESSARINE_WARNINGS_AS_ERRORS)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive-)
  endif()
endfunction()
