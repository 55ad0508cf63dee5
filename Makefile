# The two commands of a fresh machine: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
SAMPLE     := data/samples/jam_satie_gymnopedie_no1.mid
SHARED_MIDI ?= ../shared/midi

.PHONY: all deps build test test-asan run install bench fuzz expected format format-check deb clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# The whole suite, then once more under AddressSanitizer and UndefinedBehaviorSanitizer.
test: build format-check
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-asan

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVEL_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The window on the bundled sample; with no display, the sample's pages as a PDF instead.
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	    $(BUILD)/korvel $(SAMPLE); \
	else \
	    echo "make run: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open;"; \
	    echo "writing the sample's staff pages to a PDF with korvel-cli instead."; \
	    $(BUILD)/korvel-cli export $(SAMPLE) --format pdf --out $(BUILD)/sample && \
	    echo "$(abspath $(BUILD))/sample.pdf"; \
	fi

# Programs, font, help, pictures, desktop file and icon under PREFIX.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BENCH=ON -DKORVEL_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	$(BENCH_BUILD)/bench/korvel-bench
	$(BENCH_BUILD)/bench/korvel-window-bench
	$(BENCH_BUILD)/bench/korvel-page-bench
	NO_MSCORE=1 bench/side-by-side.sh $(BENCH_BUILD)/korvel-cli 5 $$(ls -S ../shared/midi/*.mid | head -n 1)

# The whole chain under libFuzzer in FUZZ_JOBS processes for FUZZ_SECONDS, or until
# FUZZ_RUNS inputs have run when that comes first, then the reader alone for
# FUZZ_READ_SECONDS. Seeded with the real and the hostile files, each cut to its first
# FUZZ_SEED_BYTES so that every input is quick, with a dictionary of MIDI tokens.
FUZZ_SECONDS ?= 60
FUZZ_READ_SECONDS ?= $(FUZZ_SECONDS)
FUZZ_JOBS ?= $(JOBS)
FUZZ_RUNS ?= -1
FUZZ_SEED_BYTES ?= 2048
FUZZ_MAX_LEN ?= 4096
FUZZ_SHARED_SEEDS = $(wildcard $(SHARED_MIDI)/*.mid $(SHARED_MIDI)/../midi-hostile/*.mid)
fuzz: deps
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_FUZZ=ON -DKORVEL_TESTS=OFF
	cmake --build $(FUZZ_BUILD) --target fuzz-load fuzz-read -j $(JOBS)
	mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/corpus-read
	tests/fuzz/small-seeds.py $(FUZZ_SEED_BYTES) $(FUZZ_BUILD)/corpus data/samples/*.mid $(FUZZ_SHARED_SEEDS)
	cp data/samples/*.mid $(FUZZ_BUILD)/corpus-read/
	$(if $(FUZZ_SHARED_SEEDS),cp $(FUZZ_SHARED_SEEDS) $(FUZZ_BUILD)/corpus-read/)
	chmod u+w $(FUZZ_BUILD)/corpus-read/*
	cd $(FUZZ_BUILD) && ASAN_OPTIONS=detect_leaks=1 ./fuzz-load -fork=$(FUZZ_JOBS) -ignore_crashes=0 \
	    -max_total_time=$(FUZZ_SECONDS) -runs=$(FUZZ_RUNS) -max_len=$(FUZZ_MAX_LEN) -timeout=10 \
	    -rss_limit_mb=2048 -print_final_stats=1 -dict=../tests/fuzz/midi.dict -artifact_prefix=./ corpus
	cd $(FUZZ_BUILD) && ./fuzz-read -fork=$(FUZZ_JOBS) -max_total_time=$(FUZZ_READ_SECONDS) \
	    -max_len=65536 -dict=../tests/fuzz/midi.dict -artifact_prefix=./ corpus-read

# After a deliberate change of a table, a page or the score: korvel-cli's outputs of
# tests/expected stored anew, for the commit to show.
expected: build
	tests/expected/check.sh $(BUILD)/korvel-cli --update

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# What CI would say of the formatting; changes nothing.
format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

# The Debian package, ../korvel_VERSION_ARCH.deb (scripts/check-deb.sh tries it out).
deb:
	dpkg-buildpackage -us -uc -b

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
