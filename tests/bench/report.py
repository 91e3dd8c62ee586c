#!/usr/bin/env python3
"""Writes docs/performance.md and docs/performance.svg from one make bench run.

  report.py --host-dir build/bench/tests/bench --ovmf-log build/host/firmware/bench-run/debug.log --out docs

Reads the Google Benchmark JSON files (<name>.json) that make bench leaves
next to the benchmark programs, and the BENCH lines of the OVMF bench
scenario's log. Python 3 standard library only. Every figure in the report
comes from those files; nothing is typed in by hand.
"""
import argparse
import json
import math
import os
import re
import sys


def read_host(directory, name):
    path = os.path.join(directory, name + ".json")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def runs(data, prefix):
    if data is None:
        return []
    return [b for b in data["benchmarks"] if b.get("run_type") == "iteration" and b["name"].startswith(prefix)]


def read_ovmf(path):
    """BENCH lines as dicts: kind, operation, label and the key=value pairs."""
    lines, clock = [], None
    if not os.path.exists(path):
        return lines, clock
    with open(path, errors="replace") as f:
        for line in f:
            line = line.strip()
            if line.startswith("BENCH-CLOCK"):
                clock = float(dict(p.split("=", 1) for p in line.split()[1:])["ticks_per_second"])
            elif line.startswith("BENCH "):
                words = line.split()
                record = {"operation": words[1], "label": words[2]}
                for word in words[3:]:
                    key, value = word.split("=", 1)
                    record[key] = value
                lines.append(record)
    return lines, clock


def number(text):
    return float(text.split("/")[0])


def calls(text):
    made, floor = text.split("/")
    return int(made), int(floor)


def fmt_time(seconds):
    if seconds >= 1:
        return "%.2f s" % seconds
    if seconds >= 1e-3:
        return "%.2f ms" % (seconds * 1e3)
    return "%.1f us" % (seconds * 1e6)


def us(run, key=None):
    """A run's time in seconds: a counter in microseconds, or its real time."""
    if key is not None:
        return run[key] * 1e-6
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run["time_unit"]]
    return run["real_time"] * scale


def growth(points):
    """Slope of log(time) over log(work): 1 is linear."""
    if len(points) < 2:
        return float("nan")
    xs = [math.log(x) for x, _ in points]
    ys = [math.log(y) for _, y in points]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    den = sum((x - mx) ** 2 for x in xs)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / den if den else float("nan")


# --- The plot -----------------------------------------------------------------


def svg_panel(out, left, top, width, height, title, xlabel, ylabel, series):
    """A log-log panel. series: (name, colour, dashed, [(x, y)])."""
    xs = [x for _, _, _, pts in series for x, _ in pts]
    ys = [y for _, _, _, pts in series for _, y in pts]
    if not xs:
        return
    x0, x1 = 10 ** math.floor(math.log10(min(xs))), 10 ** math.ceil(math.log10(max(xs)))
    y0, y1 = 10 ** math.floor(math.log10(min(ys))), 10 ** math.ceil(math.log10(max(ys)))

    def px(x):
        return left + (math.log10(x) - math.log10(x0)) / (math.log10(x1) - math.log10(x0)) * width

    def py(y):
        return top + height - (math.log10(y) - math.log10(y0)) / (math.log10(y1) - math.log10(y0)) * height

    out.append('<text x="%d" y="%d" font-size="14" font-weight="bold">%s</text>' % (left, top - 12, title))
    out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="none" stroke="#444"/>' % (left, top, width, height))
    decade = x0
    while decade <= x1 * 1.0001:
        out.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="#ddd"/>' % (px(decade), top, px(decade), top + height))
        out.append('<text x="%.1f" y="%d" font-size="11" text-anchor="middle">%g</text>' % (px(decade), top + height + 14, decade))
        decade *= 10
    decade = y0
    while decade <= y1 * 1.0001:
        out.append('<line x1="%d" y1="%.1f" x2="%d" y2="%.1f" stroke="#ddd"/>' % (left, py(decade), left + width, py(decade)))
        out.append('<text x="%d" y="%.1f" font-size="11" text-anchor="end">%s</text>' % (left - 4, py(decade) + 4, fmt_time(decade)))
        decade *= 10
    out.append('<text x="%d" y="%d" font-size="12" text-anchor="middle">%s</text>' % (left + width / 2, top + height + 32, xlabel))
    out.append('<text x="%d" y="%d" font-size="12" transform="rotate(-90 %d %d)" text-anchor="middle">%s</text>'
               % (left - 62, top + height / 2, left - 62, top + height / 2, ylabel))
    for index, (name, colour, dashed, pts) in enumerate(series):
        pts = sorted(pts)
        path = " ".join("%.1f,%.1f" % (px(x), py(y)) for x, y in pts)
        dash = ' stroke-dasharray="6,4"' if dashed else ""
        out.append('<polyline points="%s" fill="none" stroke="%s" stroke-width="2"%s/>' % (path, colour, dash))
        for x, y in pts:
            out.append('<circle cx="%.1f" cy="%.1f" r="3" fill="%s"/>' % (px(x), py(y), colour))
        ly = top + 16 + 16 * index
        out.append('<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="%s" stroke-width="2"%s/>' % (left + 10, ly - 4, left + 34, ly - 4, colour, dash))
        out.append('<text x="%d" y="%d" font-size="11">%s</text>' % (left + 40, ly, name))


def write_svg(path, panels):
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="420" font-family="sans-serif">' % (60 + 480 * len(panels)),
           '<rect width="100%" height="100%" fill="white"/>']
    for i, panel in enumerate(panels):
        svg_panel(out, 90 + i * 480, 40, 370, 300, *panel)
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


# --- The report ---------------------------------------------------------------


def read_setup_menu(path):
    """(entries, ms) pairs of the SETUP_MENU lines, in file order."""
    out = []
    try:
        with open(path) as f:
            for line in f:
                m = re.match(r"SETUP_MENU entries=(\d+) ms=(\d+)", line.strip())
                if m:
                    out.append((int(m.group(1)), int(m.group(2))))
    except OSError:
        return []
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host-dir", required=True)
    parser.add_argument("--ovmf-log", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--setup-menu", help="SETUP_MENU lines of scenarios/setup_menu/bench.sh")
    args = parser.parse_args()

    directory = read_host(args.host_dir, "directory_bench")
    naming = read_host(args.host_dir, "naming_bench")
    volume = read_host(args.host_dir, "volume_bench")
    ovmf, clock = read_ovmf(args.ovmf_log)
    listings = [r for r in ovmf if r["operation"] == "GetDirectoryList"]
    if not listings or clock is None:
        sys.exit("report.py: no BENCH lines in %s" % args.ovmf_log)

    md = []
    w = md.append
    w("# Performance")
    w("")
    w("Written by `make bench` (`tests/bench/report.py`) from one run: the host benchmarks "
      "(Google Benchmark, the optimised `bench` preset, driver on the simulated firmware) and the "
      "OVMF bench scenario (`firmware/scenarios/bench`, the driver image in Debian's OVMF under "
      "QEMU's software emulation, time stamp counter). Do not edit by hand: run `make bench`.")
    w("")
    context = (directory or naming or volume or {}).get("context", {})
    if context:
        w("Host run: %s, %s CPUs, load average %s when it started. OVMF run: time stamp counter at %.2f GHz "
          "as the guest measured it against Stall." % (context.get("date", "?"), context.get("num_cpus", "?"),
                                                      ", ".join("%.1f" % v for v in context.get("load_avg", [])), clock / 1e9))
    w("")
    w("Every ratio is of two figures measured side by side in the same run (in each round for OVMF, then "
      "the median of the rounds; in each iteration for the host). Absolute times under emulation are only "
      "comparable within one run, and the machine is shared, so no figure here is a bound any test checks.")
    w("")
    w("## The floors")
    w("")
    w("- **GetDirectoryList**: the firmware calls any listing of the directory must make, with the sizes the "
      "design gives: the Open, the directory's information (its buffer taken and given back), the read buffer, "
      "two passes of Read from position 0, and for each listed entry the pool calls of the entry, its Path, its "
      "FileName, its device path and the device path's temporary block. The floor run makes exactly these calls "
      "and nothing else. *Driver share* is the driver's own time over the listing's: the instrumented listing and "
      "the instrumented floor bracket the same calls, so what each spends outside them differs only by the "
      "driver's work. On a shared machine the plain listing/floor ratio swings by a few per cent from round "
      "to round; the driver share, from the instrumented pair, is the steadier figure.")
    w("- **FreeEntryList**: one FreePool for each buffer an entry owns and for the entry.")
    w("- **GetVolumeList in OVMF**: what any volume list must ask of the firmware: the removable media pass "
      "(the Block I/O search, each handle's Block I/O, and for each removable one a block buffer, the read of "
      "block 0 and the buffer's release), one bare walk of the handle database, and the volumes themselves "
      "(the file-system search, each volume's file system, OpenVolume and the label query into a 200-byte "
      "buffer), made by the bench application in each round right after the call "
      "(`firmware/scenarios/bench/volume_timing.h`). The goal is a ratio of at most 1.05: what lies above the "
      "floor is the driver's own work and the description's firmware calls the floor leaves out (PCI reads, "
      "component names, device-path copies).")
    w("- **Handle-database walks** (GetVolumeList, FindRelatedHandles): one LocateHandleBuffer, one "
      "ProtocolsPerHandle per handle, one OpenProtocolInformation per protocol and a FreePool per array handed "
      "out (`tests/bench/bare_walk.h`). A volume list makes one such walk when it names a volume through its "
      "controller and none otherwise; the walk is the bulk of the list on a large machine, and the ratio to it "
      "says what the rest of the call adds.")
    w("")

    # OVMF directory listings.
    w("## GetDirectoryList in OVMF (FAT, 8.3 names)")
    w("")
    w("| entries | time | floor | ratio to floor | two bare Read passes | ratio to them | driver share | "
      "file system | pool | Read | AllocatePool | FreePool |")
    w("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---|---|")
    for r in listings:
        entries = int(r["entries"])
        made = {k: calls(r[k]) for k in ("read", "allocatepool", "freepool", "open", "getinfo", "setposition")}
        w("| %d | %s | %s | %.3f | %s | %.3f | %.1f %% | %.1f %% | %.1f %% | %d (floor %d) | %d (floor %d) | %d (floor %d) |" % (
            entries, fmt_time(number(r["list"]) / clock), fmt_time(number(r["floor"]) / clock), number(r["ratio_floor"]),
            fmt_time(number(r["reads"]) / clock), number(r["ratio_reads"]), 100 * number(r["driver_share"]),
            100 * number(r["fs_share"]), 100 * number(r["pool_share"]), made["read"][0], made["read"][1],
            made["allocatepool"][0], made["allocatepool"][1], made["freepool"][0], made["freepool"][1]))
    points = [(int(r["entries"]), number(r["list"]) / clock) for r in listings]
    w("")
    w("Open, GetInfo and SetPosition: %s per listing (floor the same). Growth with the entries: time ~ entries^%.2f "
      "(least squares over log time and log entries; 1 is linear); per entry from %s (%d entries) to %s (%d)." % (
          ", ".join("%s %d" % (k, calls(listings[-1][k])[0]) for k in ("open", "getinfo", "setposition")),
          growth(points), fmt_time(points[0][1] / points[0][0]), points[0][0], fmt_time(points[-1][1] / points[-1][0]), points[-1][0]))
    w("")
    w("## FreeEntryList in OVMF")
    w("")
    w("| entries | time | floor (the FreePool calls) | ratio to floor |")
    w("|---:|---:|---:|---:|")
    for r in listings:
        w("| %s | %s | %s | %.3f |" % (r["entries"], fmt_time(number(r["free"]) / clock), fmt_time(number(r["free_floor"]) / clock),
                                     number(r["ratio_free"])))
    w("")

    volume_lists = [r for r in ovmf if r["operation"] == "GetVolumeList"]
    if volume_lists:
        w("## GetVolumeList in OVMF")
        w("")
        w("The bench machine's volumes (the boot volume and the bench volume, both on virtio-blk, named through "
          "their controller), the call fastest of the rounds next to its floor and its parts, each fastest of the "
          "rounds; the ratio is the median of the rounds' ratios.")
        w("")
        w("| volumes | handles | time | floor | ratio to floor (goal 1.05) | removable pass | one bare walk | search, roots and labels |")
        w("|---:|---:|---:|---:|---:|---:|---:|---:|")
        for r in volume_lists:
            w("| %s | %s | %s | %s | %.3f | %s | %s | %s |" % (
                r["volumes"], r["handles"], fmt_time(number(r["list"]) / clock), fmt_time(number(r["floor"]) / clock),
                number(r["ratio_floor"]), fmt_time(number(r["removable"]) / clock), fmt_time(number(r["walk"]) / clock),
                fmt_time(number(r["volumes_floor"]) / clock)))
        w("")
        for r in volume_lists:
            above = (number(r["list"]) - number(r["floor"])) / clock
            description = sum(number(r[k]) for k in ("pci", "usb", "inquiry", "names")) / clock
            w("Above the floor, %s: the description's firmware calls that the floor leaves out, made again by the "
              "bench application on the same volumes (`firmware/scenarios/volumes/call_parts.h`, fastest of the rounds), "
              "take %s of it (PCI reads %s, USB %s, inquiry %s, component names and device-path texts %s); the rest, "
              "%s, is the call's own: the driver's work and the firmware calls no part above makes (handle lookups, pool "
              "calls)." % (
                  fmt_time(above), fmt_time(description), fmt_time(number(r["pci"]) / clock), fmt_time(number(r["usb"]) / clock),
                  fmt_time(number(r["inquiry"]) / clock), fmt_time(number(r["names"]) / clock), fmt_time(above - description)))
        w("")

    # Host directory listings.
    host_listings = runs(directory, "ListVersusBareReads/")
    if host_listings:
        w("## GetDirectoryList on the testbed")
        w("")
        w("The testbed's pool keeps every allocation in hashed sets (it checks each release), so pool calls "
          "weigh far more here than in firmware; the driver share is the figure to compare.")
        w("")
        w("| entries | time per entry | two bare Read passes per entry | ratio to them | allocations per entry | "
          "driver share | file system | pool |")
        w("|---:|---:|---:|---:|---:|---:|---:|---:|")
        for b in host_listings:
            w("| %s | %.0f ns | %.0f ns | %.2f | %.3f | %.1f %% | %.1f %% | %.1f %% |" % (
                b["name"].split("/")[1], b["list_ns_per_entry"], b["reads_ns_per_entry"], b["ratio"], b["allocs_per_entry"],
                100 * b["driver_share"], 100 * b["fs_share"], 100 * b["pool_share"]))
        w("")

    volume_runs = runs(volume, "BM_GetVolumeList/")
    volume_calls = {b["name"].split("/", 1)[1]: b for b in runs(volume, "BM_GetVolumeListCalls/")}
    if volume_runs:
        w("## GetVolumeList on the testbed")
        w("")
        w("Machines mixing the three ways of describing a storage device (USB sticks, SD cards, and SATA, NVMe and optical disks "
          "named through their controller); the rest of a firmware's handles around them. Each iteration times, "
          "side by side, the call (its relation questions answered from one walk of the handle database, taken "
          "at the call's first question), the same list through fresh walks (a walk per relation question), "
          "and one bare walk of the same database. Walks: made, and what the design "
          "needs (one when a volume is named through its controller, none otherwise). The USB and SD descriptions walk "
          "nothing, so a machine of one USB stick has no walk floor.")
        w("")
        w("| volumes | handles | one bare walk | time | walks (design) | ratio to one walk | through fresh walks | "
          "their walks | ratio to one walk | fresh / table | controller share |")
        w("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
        for b in volume_runs:
            w("| %.0f | %.0f | %s | %s | %.0f (%.0f) | %.2f | %s | %.0f | %.2f | %.1f | %.0f %% |" % (
                b["volumes"], b["handles"], fmt_time(us(b, "walk_us")), fmt_time(us(b, "list_us")), b["walks"], b["floor_walks"],
                b["list_walk_ratio"], fmt_time(us(b, "fresh_us")), b["fresh_walks"], b["fresh_walk_ratio"],
                b["fresh_us"] / b["list_us"], 100 * b["ControllerShare"]))
        w("")
        w("Firmware calls of one call through the table:")
        w("")
        w("| volumes | handles | LocateHandleBuffer (floor) | ProtocolsPerHandle | OpenProtocolInformation | "
          "LocateDevicePath | AllocatePool |")
        w("|---:|---:|---:|---:|---:|---:|---:|")
        for b in volume_runs:
            c = volume_calls.get(b["name"].split("/", 1)[1], {})
            w("| %.0f | %.0f | %s (%s) | %s | %s | %s | %s |" % (
                b["volumes"], b["handles"], "%.0f" % c.get("LocateHandleBuffer", float("nan")),
                "%.0f" % c.get("floor_LocateHandleBuffer", float("nan")), "%.0f" % c.get("ProtocolsPerHandle", float("nan")),
                "%.0f" % c.get("OpenProtocolInfo", float("nan")), "%.0f" % c.get("LocateDevicePath", float("nan")),
                "%.0f" % c.get("AllocatePool", float("nan"))))
        walked = [b for b in volume_runs if b["walks"] > 0]
        pts = [(b["volumes"], us(b, "list_us")) for b in walked if b["handles"] == walked[0]["handles"]]
        fresh_pts = [(b["volumes"], us(b, "fresh_us")) for b in walked if b["handles"] == walked[0]["handles"]]
        w("")
        w("Growth with the volumes on the %.0f-handle machines that walk: time ~ volumes^%.2f through the table, "
          "~ volumes^%.2f through fresh walks." % (walked[0]["handles"], growth(pts), growth(fresh_pts)))
        w("")

    related = runs(naming, "BM_FindRelatedHandles/")
    if related:
        w("## FindRelatedHandles on the testbed (one walk per call)")
        w("")
        w("| handles | time | bare walk ratio | ProtocolsPerHandle (floor) | OpenProtocolInformation (floor) | FreePool (floor) |")
        w("|---:|---:|---:|---:|---:|---:|")
        for b in related:
            w("| %s | %s | %.2f | %.0f (%.0f) | %.0f (%.0f) | %.0f (%.0f) |" % (
                b["name"].split("/")[1], fmt_time(us(b, "call_us")), b["walk_floor_ratio"], b["ProtocolsPerHandle"],
                b["floor_ProtocolsPerHandle"], b["OpenProtocolInfo"], b["floor_OpenProtocolInfo"], b["FreePool"],
                b["floor_FreePool"]))
        pts = [(int(b["name"].split("/")[1]), us(b, "call_us")) for b in related]
        w("")
        w("Growth with the handles: time ~ handles^%.2f. The caller's FreePool of the match array is counted in "
          "FreePool (floor + 1)." % growth(pts))
        w("")
    lookup = runs(naming, "BM_LookUpControllerName")
    if lookup:
        b = lookup[0]
        w("LookUpControllerName of a SATA disk on a %.0f-handle machine: %s, %.0f walks." % (b["handles"], fmt_time(us(b)), b["walks"]))
        w("")

    # The setup menu under the firmware's own setup browser.
    setup = read_setup_menu(args.setup_menu) if args.setup_menu else []
    if setup:
        w("## FileBrowserSetup.efi in OVMF's setup browser")
        w("")
        w("From Enter on a directory of the bench volume to its first page settled on the serial console "
          "(`firmware/scenarios/setup_menu/bench.sh`: tmux reads the screen every 50 ms; the time is that of the "
          "last change before the screen stayed the same for 0.6 s; the least of three entries). A page holds "
          "at most %d entries, so the browser's own work stays that of one page; what grows with the directory is "
          "the listing and its sort. The root of the volume (5 directories) is the floor, entered in the same run." % 200)
        w("")
        w("| entries | Enter to settled | ratio to the root |")
        w("|---:|---:|---:|")
        floor = dict(setup).get(0)
        for entries, ms in setup:
            if entries == 0:
                continue
            w("| %d | %d ms | %s |" % (entries, ms, "%.2f" % (ms / floor) if floor else "-"))
        if floor:
            w("")
            w("The root: %d ms." % floor)
        w("")
    w("## Plot")
    w("")
    w("![Time against the work](performance.svg)")
    w("")
    panels = [("GetDirectoryList in OVMF", "entries", "time",
               [("GetDirectoryList", "#c0392b", False, points),
                ("floor (its firmware calls)", "#2c3e50", True, [(int(r["entries"]), number(r["floor"]) / clock) for r in listings]),
                ("two bare Read passes", "#7f8c8d", True, [(int(r["entries"]), number(r["reads"]) / clock) for r in listings])])]
    if related:
        panels.append(("FindRelatedHandles on the testbed", "handles", "time",
                       [("FindRelatedHandles", "#27ae60", False, [(int(b["name"].split("/")[1]), us(b, "call_us")) for b in related]),
                        ("one bare walk", "#2c3e50", True,
                         [(int(b["name"].split("/")[1]), us(b, "call_us") / b["walk_floor_ratio"]) for b in related if b["walk_floor_ratio"] > 0])]))
    if volume_runs:
        small = [b for b in volume_runs if b["handles"] == volume_runs[0]["handles"]]
        large = [b for b in volume_runs if b["handles"] != volume_runs[0]["handles"]]
        series = [("GetVolumeList, %.0f handles" % small[0]["handles"], "#c0392b", False, [(b["volumes"], us(b, "list_us")) for b in small]),
                  ("through fresh walks", "#e67e22", True, [(b["volumes"], us(b, "fresh_us")) for b in small]),
                  ("one bare walk", "#2c3e50", True, [(b["volumes"], us(b, "walk_us")) for b in small if b["walks"] > 0])]
        for b in large:
            series.append(("GetVolumeList, %.0f handles" % b["handles"], "#8e44ad", False, [(b["volumes"], us(b, "list_us"))]))
        panels.append(("GetVolumeList on the testbed", "volumes", "time", series))
    os.makedirs(args.out, exist_ok=True)
    write_svg(os.path.join(args.out, "performance.svg"), panels)
    with open(os.path.join(args.out, "performance.md"), "w") as f:
        f.write("\n".join(md) + "\n")
    print("wrote %s and %s" % (os.path.join(args.out, "performance.md"), os.path.join(args.out, "performance.svg")))


if __name__ == "__main__":
    main()
