# Warning flags for the project's own targets.
set(KJ_WARNING_FLAGS -Wall -Wextra -Wshadow=local -Wnon-virtual-dtor -Wno-unused-parameter)
if(KJ_WERROR)
  list(APPEND KJ_WARNING_FLAGS -Werror)
endif()

function(kj_target_warnings target)
  target_compile_options(${target} PRIVATE ${KJ_WARNING_FLAGS})
endfunction()
