# Libraries installed from Debian by scripts/setup.
find_package(Threads REQUIRED)
