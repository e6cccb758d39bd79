# Run at every build: writes OUT with the commit the tree was built from (and
# "-dirty" for changes not committed), rewriting it only when that changed,
# so that nothing is rebuilt for nothing. Outside a git clone both are empty.
execute_process(COMMAND git -C "${SRC}" describe --always --dirty --abbrev=12
                OUTPUT_VARIABLE id ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND git -C "${SRC}" log -1 --format=%cs
                OUTPUT_VARIABLE date ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
set(text "#define GRINBOX_GIT_ID \"${id}\"\n#define GRINBOX_GIT_DATE \"${date}\"\n")
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
