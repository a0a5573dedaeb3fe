# Read by ctest after the tests are discovered. A parallel run starts the
# tests in order of their COST, highest first, so that the long whole-program
# sessions do not end the run alone on one core while the other waits. The
# figures are rough seconds on one core of a small machine; once ctest has run
# the suite in a build folder it orders by the times it measured there instead.
set(slow_sessions
  frame_skip.optimised_frames_show_what_full_frames_show 65
  frame_skip.optimised_frames_of_flowing_paint_stay_close_to_full_frames 20
  flow_session.paint_flows_after_release_only_when_fluidity_is_lowered 80
  layer_panel_session.random_input_over_the_panel_is_harmless 80
  frame_skip.kept_window_picture_shows_every_frame_as_full_frames_do 60
  layer_panel_session.merge_down_asks_and_cancel_keeps_the_layers 35
  ui_scale_session.the_interface_at_scale_two_is_drawn_and_hit_at_twice_the_size 60
  history_session.step_back_with_repeat_and_forward_again 40
  canvas_session.ctrl_delete_new_project_and_defaults 40
  commands_session.painting_keys_change_what_the_picture_shows 40
  layer_panel_session.add_paint_and_hide_a_layer 15
  canvas_session.ctrl_f2_doubles_the_canvas_and_its_painting 30
  recovery_session.a_killed_session_is_recovered_or_kept_aside 30)
# Every other session after these, and before the GPU and unit tests.
foreach(name IN LISTS e2e_tests_TESTS)
  set_tests_properties("${name}" PROPERTIES COST 10)
endforeach()
# The GPU suites are ordered by their number of tests (discover_suites.cmake).
foreach(name IN LISTS gpu_cases_TESTS gpu_partial_tests_TESTS)
  set_tests_properties("${name}" PROPERTIES COST 1)
endforeach()
list(LENGTH slow_sessions n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET slow_sessions ${i} name)
  list(GET slow_sessions ${j} cost)
  list(FIND e2e_tests_TESTS "${name}" found)
  if(NOT found EQUAL -1)
    set_tests_properties("${name}" PROPERTIES COST ${cost})
  endif()
endforeach()
# A live session takes its events from the X server that every test shares:
# windows of other tests opening beside it expose or unfocus its window, which
# it then rightly draws again. It runs alone, after the rest.
set(alone_sessions frame_skip.a_live_session_rests_when_nothing_changes)
foreach(name IN LISTS alone_sessions)
  list(FIND e2e_tests_TESTS "${name}" found)
  if(NOT found EQUAL -1)
    set_tests_properties("${name}" PROPERTIES RUN_SERIAL TRUE COST 0)
  endif()
endforeach()
