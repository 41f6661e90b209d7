# The Debian package, built by `make package` in a build of its own for /usr:
# the program, the template, the manual page compressed, the copyright file.
# Its Depends come from the libraries the program links (dpkg-shlibdeps),
# and name the package of the fonts that the printed poster reads at run
# time, which dpkg-shlibdeps cannot see.

# The manual page and the changelog gzipped, as Debian installs them; built
# with the program, since the package's build makes that target alone.
set(FRACHEAD_MAINTAINER "frachead developers <frachead@example.org>")
configure_file(${PROJECT_SOURCE_DIR}/doc/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
foreach(doc frachead.1 changelog)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${doc}.gz
    COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/${doc} > ${PROJECT_BINARY_DIR}/${doc}.gz
    DEPENDS ${PROJECT_BINARY_DIR}/${doc}
    VERBATIM)
endforeach()
add_custom_target(frachead_package_docs DEPENDS ${PROJECT_BINARY_DIR}/frachead.1.gz ${PROJECT_BINARY_DIR}/changelog.gz)
add_dependencies(frachead frachead_package_docs)
install(FILES ${PROJECT_BINARY_DIR}/frachead.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME frachead)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${FRACHEAD_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Newton's method basins of a cubic as a 600-dpi poster")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "frachead draws where Newton's method goes when it solves
(z - 1)(z^2 + z + 1/2) = 0, in x87 extended precision, as a black-and-white
outline poster of n x n A4 landscape pages at 600 dpi, with a PDF to print
and a preview.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack puts the libraries that dpkg-shlibdeps finds after these.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)
