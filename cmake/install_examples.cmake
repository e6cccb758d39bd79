# Run by make install and by the .deb's staging: the wrapper and the BBSes'
# ready entries, each with @GRINBOX@ replaced by the installed grinbox's full
# path under the prefix installed to (a BBS's search path need not hold it),
# into the documentation's examples. Set before it: GRINBOX_EXAMPLE_FILES,
# GRINBOX_EXAMPLES_STAGING, GRINBOX_BINDIR, GRINBOX_DOCDIR.
set(program "${CMAKE_INSTALL_PREFIX}/${GRINBOX_BINDIR}/grinbox")
file(MAKE_DIRECTORY "${GRINBOX_EXAMPLES_STAGING}")
foreach(source IN LISTS GRINBOX_EXAMPLE_FILES)
  get_filename_component(name "${source}" NAME)
  file(READ "${source}" text)
  string(REPLACE "@GRINBOX@" "${program}" text "${text}")
  file(WRITE "${GRINBOX_EXAMPLES_STAGING}/${name}" "${text}")
  set(type FILE)
  if(name MATCHES "\\.sh$")
    set(type PROGRAM)
  endif()
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${GRINBOX_DOCDIR}/examples" TYPE ${type}
       FILES "${GRINBOX_EXAMPLES_STAGING}/${name}")
endforeach()
