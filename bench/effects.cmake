# Particle systems: a steady 1,000-particle spray with the full mix beside its bare step, and a
# small spray; the first frames of hostile systems and of the worst model seed; repeated force
# links; many distinct gravities and an immortal particle under many links, each beside a spray;
# a spray beside a heavy system whose particles died; births of heavy templates and the first
# frames of templates whose copies grow; the frames of particles carrying light animated copies;
# particles coloured by 16,384 keys; a spark beside files
# of thousands of emitters; a file whose systems share 2,047 forces; the sample's effects model
# over ten seconds.
quorrin_bench(bench_effects SOURCES ${CMAKE_CURRENT_LIST_DIR}/effects_bench.cpp
  DEPS engine_animation tools_writers)
target_compile_definitions(bench_effects PRIVATE SGF_SEED_DIR="${PROJECT_SOURCE_DIR}/fuzz/seeds/sgf_fuzz")
