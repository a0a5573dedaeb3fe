# Read by ctest after the tests are discovered, like test_costs.cmake.
#
# The suite runs as many tests at once as there are cores, so a test gains
# nothing from the software renderer's own rasterizer threads but their
# hand-over: the sessions and GPU tests draw on one thread each. The partial-pass
# comparison keeps the renderer's default threads, whose results must not
# differ.
#
# Every program start allocates some hundreds of MiB of textures, which the
# renderer keeps in malloc'd memory: with the C library's large blocks on huge
# pages, touching them the first time costs a fraction of the page faults.
set(one_thread_huge_pages "LP_NUM_THREADS=1;GLIBC_TUNABLES=glibc.malloc.hugetlb=1")
foreach(name IN LISTS e2e_tests_TESTS gpu_tests_TESTS gpu_cases_TESTS)
  set_tests_properties("${name}" PROPERTIES ENVIRONMENT "${one_thread_huge_pages}")
endforeach()
