# Installed extras (manual page, shell completions) and the Debian package.
include(GNUInstallDirs)

# The manual page is installed compressed, as Debian's man-db and lintian
# expect (-n keeps the time stamp out so the package is reproducible).
set(man_page_gz ${PROJECT_BINARY_DIR}/vorna-quelm.1.gz)
add_custom_command(
  OUTPUT ${man_page_gz}
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/docs/vorna-quelm.1 > ${man_page_gz}
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/vorna-quelm.1
  COMMENT "Compressing the manual page")
add_custom_target(man_page ALL DEPENDS ${man_page_gz})
install(FILES ${man_page_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The page covers quelm-clip too, so `man quelm-clip` opens it.
install(CODE "execute_process(COMMAND \${CMAKE_COMMAND} -E create_symlink vorna-quelm.1.gz
  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/quelm-clip.1.gz\")")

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
# zsh: Debian's zsh searches /usr/share/zsh/vendor-completions, not
# /usr/share/zsh/site-functions; under any other prefix (/usr/local, ~/.local,
# Homebrew's cellar) share/zsh/site-functions is the place. The prefix is only
# known at install time (cpack installs under a staging folder ending in /usr).
install(CODE "
  if(CMAKE_INSTALL_PREFIX MATCHES \"(^|/)usr/?$\")
    set(zsh_completion_dir share/zsh/vendor-completions)
  else()
    set(zsh_completion_dir share/zsh/site-functions)
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${zsh_completion_dir}\" TYPE FILE
       FILES \"${completion_dir}/_vorna-quelm\")")
install(FILES ${completion_dir}/vorna-quelm.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

set(CPACK_PACKAGE_NAME vorna-quelm)
set(CPACK_PACKAGE_VENDOR "vorna")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Second-brain vault of Markdown notes with web clipping and full-text search")
# The long description; cpack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Keeps notes as Markdown files in a vault folder, clips web pages into notes,
indexes them in SQLite FTS5 for full-text search, redacts secrets before
anything is written and draws the vault's link and estate graphs.")
set(CPACK_PACKAGE_CONTACT "vorna-quelm maintainers <quelm@vorna.invalid>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Shared libraries found by dpkg-shlibdeps (for the program and the
# quelm-http module, which brings cpp-httplib), plus libcurl, Graphviz and
# libcrypto, which the program loads only when it fetches a page, lays out
# a drawing or takes a SHA-256 digest and so does not link (libgvc6 brings
# libcgraph6 and the layout plugins; libssl3 holds libcrypto.so.3).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 | libcurl4t64, libgvc6, libssl3 | libssl3t64")
# git for `sync`, which runs the user's own git program.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates, git")
include(CPack)
