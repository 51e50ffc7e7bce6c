# Installed extras (manual page, shell completions) and the Debian package.
include(GNUInstallDirs)

install(FILES ${PROJECT_SOURCE_DIR}/docs/vorna-quelm.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The completion scripts come from the built program's verb table.
set(completion_dir ${PROJECT_BINARY_DIR}/completions)
add_custom_command(
  OUTPUT ${completion_dir}/vorna-quelm ${completion_dir}/_vorna-quelm ${completion_dir}/vorna-quelm.fish
  COMMAND ${CMAKE_COMMAND} -E make_directory ${completion_dir}
  COMMAND $<TARGET_FILE:vorna-quelm> completion bash > ${completion_dir}/vorna-quelm
  COMMAND $<TARGET_FILE:vorna-quelm> completion zsh > ${completion_dir}/_vorna-quelm
  COMMAND $<TARGET_FILE:vorna-quelm> completion fish > ${completion_dir}/vorna-quelm.fish
  DEPENDS vorna-quelm
  COMMENT "Writing shell completions")
add_custom_target(completions ALL
  DEPENDS ${completion_dir}/vorna-quelm ${completion_dir}/_vorna-quelm ${completion_dir}/vorna-quelm.fish)
install(FILES ${completion_dir}/vorna-quelm DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${completion_dir}/_vorna-quelm DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
install(FILES ${completion_dir}/vorna-quelm.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

set(CPACK_PACKAGE_NAME vorna-quelm)
set(CPACK_PACKAGE_VENDOR "vorna")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Second-brain vault of Markdown notes with web clipping and full-text search")
set(CPACK_PACKAGE_CONTACT "vorna-quelm maintainers <quelm@vorna.invalid>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Shared libraries found by dpkg-shlibdeps, plus libcurl and Graphviz, which
# the program loads only when it fetches a page or lays out a drawing and so
# does not link (libgvc6 brings libcgraph6 and the layout plugins).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 | libcurl4t64, libgvc6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
include(CPack)
