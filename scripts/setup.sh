#!/usr/bin/env bash
# Installs what the build needs, through apt-get, when it is missing. Another apt process holding the
# package lock (a fresh machine running its automatic updates) is waited for, up to ten minutes.
set -euo pipefail
apt_wait=(-o DPkg::Lock::Timeout=600)
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v ccache >/dev/null || need+=(ccache)
# The faster linker (the build falls back to the default one without it).
command -v ld.lld >/dev/null || need+=(lld)
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
# Peer JSON libraries that the JSON benchmark measures the kpn library against.
[ -f /usr/include/rapidjson/document.h ] || need+=(rapidjson-dev)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
# Peer offset library that the polyline offset benchmark measures CreateOffsetsPline against; the
# envelope tests and benchmark take its union of the body footprints as a reference (never the engine).
[ -f /usr/include/polyclipping/clipper.hpp ] || need+=(libpolyclipping-dev)
# Peer polygon union (GEOS's C API) that the envelope benchmark measures the envelopes against, beside Clipper.
[ -f /usr/include/geos_c.h ] || need+=(libgeos-dev)
# Peer envelopes of segments (CGAL) that the profile analyser benchmark measures against.
[ -f /usr/include/CGAL/envelope_2.h ] || need+=(libcgal-dev)
# Peer DXF reader that the DXF benchmark measures ReadDXF against.
[ -f /usr/include/dxflib/dl_dxf.h ] || need+=(libdxflib-dev)
# The independent DXF reader that checks every DXF file the writer makes (system Python).
/usr/bin/python3 -c 'import ezdxf' 2>/dev/null || need+=(python3-ezdxf)
# The demo's picture of its DXF: the drawing add-on of ezdxf with the matplotlib back-end.
/usr/bin/python3 -c 'import matplotlib' 2>/dev/null || need+=(python3-matplotlib)
# A locale with a decimal comma, so tests can show that numbers ignore the process locale.
locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' || need_locale=1
[ -z "${need_locale:-}" ] || [ -f /usr/sbin/locale-gen ] || need+=(locales)
# clang, which builds the sanitized tree of scripts/test.sh in less than half of g++'s time, with its
# sanitizer run-times (libclang-rt-dev, only recommended by clang, so a minimal install lacks it); the
# same package holds libFuzzer for the fuzz build (clang with libFuzzer).
command -v clang++ >/dev/null || need+=(clang)
compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.asan-x86_64.a' >/dev/null || need+=(libclang-rt-dev)
if [ "${1:-}" = "--fuzz" ]; then
  compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null || need+=(libclang-rt-dev)
fi
if [ ${#need[@]} -gt 0 ]; then
  echo "setup: installing ${need[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get "${apt_wait[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${apt_wait[@]}" install -y -qq "${need[@]}" >/dev/null
fi
if [ -n "${need_locale:-}" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
