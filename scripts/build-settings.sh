# The build settings that play.sh and test.sh share, so the two use one build folder without
# rebuilding it for each other. Sourced, not run.
#   JOBS   parallel build and test jobs (default: every core)
jobs=${JOBS:-$(nproc)}
build_options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKJ_WERROR=ON)
sanitize_options=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DKJ_SANITIZE=ON -DKJ_WERROR=ON)
