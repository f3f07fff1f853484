# Build-time settings that change how fast the tree builds, never what it builds.
#   TESK_FAST_LINKER=ON   links with lld (Debian's `lld`, scripts/setup-deps) when it is
#                         present: the GNU linker spends seconds on every test program,
#                         benchmark and tool, which link the same large static libraries
#                         with their line tables; lld does the same work in a fraction of
#                         the processor time. Without lld the default linker is used.
option(TESK_FAST_LINKER "Link with lld when it is installed" ON)
if(TESK_FAST_LINKER AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  find_program(TESK_LLD ld.lld)
  if(TESK_LLD)
    add_link_options(-fuse-ld=lld)
  else()
    message(STATUS "ld.lld not found: linking with the default linker (scripts/setup-deps installs lld)")
  endif()
endif()
