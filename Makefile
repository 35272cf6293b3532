# Front door over CMake. `make run` and `make test` set up a fresh Debian machine first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run serve test bench format clean

all: build

deps:
	@tools/install-deps.sh

configure: deps
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The desktop program: the local server on the SQLite database in the data directory
# (乡簿系统/data under LOCALAPPDATA, APPDATA or the home folder) and the client window.
run: build
	@if [ -n "$(DEMO)" ]; then \
	  ORVEL_DB_MODE=sqlite $(BUILD)/bin/orvel-gen --preset $(DEMO) || true; \
	else \
	  echo "提示：新数据库可用 make run DEMO=village 先生成一个演示村（约 800 户；已有户籍数据时不会写入）"; \
	fi
	$(BUILD)/bin/orvel

# The headless server in server mode (MySQL/MariaDB; see README).
serve: build
	$(BUILD)/bin/orvel-server

# The whole suite, MariaDB included (a throwaway server is started and stopped around it).
test: build
	tools/with-mariadb.sh ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	tools/with-mariadb.sh tools/run-bench.sh $(BUILD)

format:
	@git ls-files '*.cc' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
