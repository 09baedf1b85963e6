# The build settings that play.sh and test.sh share, so the two use one build folder without
# rebuilding it for each other. Sourced, not run.
#   JOBS   parallel build and test jobs (default: every core)
jobs=${JOBS:-$(nproc)}
build_options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKJ_WERROR=ON)
sanitize_options=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DKJ_SANITIZE=ON -DKJ_WERROR=ON)
# The fuzz targets with clang, compiled and linked but not run: no optimisation, no debug
# information, no tests.
fuzz_options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0 -DNDEBUG"
              "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O0 -DNDEBUG" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
              -DCMAKE_CXX_FLAGS=-Wno-unknown-warning-option -DKJ_FUZZ=ON -DKJ_BUILD_TESTS=OFF -DKJ_BUILD_BENCH=OFF
              -DKJ_WERROR=ON)
