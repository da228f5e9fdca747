# Every fuzz harness once: fuzz/fuzz_<name>.cpp, its seed corpus fuzz/corpus/<name>, and the
# libraries it needs. The includer defines pelorin_harness(<name> LIBS <targets...>): the fuzz
# build makes a libFuzzer program of it (fuzz/CMakeLists.txt), the test build a corpus replay
# that runs under CTest (fuzz/corpus_replay.cmake).
pelorin_harness(trace_table LIBS shared_logic)
pelorin_harness(job_file LIBS core_logic)
pelorin_harness(wave_file LIBS pelorin_sim)
pelorin_harness(xlsx LIBS platform)
pelorin_harness(xlsx_parts LIBS platform)
pelorin_harness(frame_scanner LIBS core_logic)
pelorin_harness(wits_convert LIBS wits_logic)
