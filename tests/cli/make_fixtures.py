#!/usr/bin/env python3
"""Writes the command-line test exports and the demo export.

The exports imitate a Bio-Rad CFX96 (English) allele-discrimination results
table saved as tab-separated text: a few run-information lines, then the
header, then one row per well and dye. Run it again after changing a plate.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

HEADER = ["Well", "Fluor", "Target", "Content", "Sample", "Cq", "Cq Mean", "End RFU"]

# (FAM RFU, HEX RFU, FAM Cq, HEX Cq); "" is an empty cell.
ALLELE_1 = ("2481.6", "118.2", "24.53", "")
ALLELE_2 = ("86.4", "2317.9", "", "25.02")
HETERO = ("1502.3", "1388.7", "25.11", "25.64")
NO_CALL = ("150.0", "140.0", "33.10", "34.00")
NTC_CLEAN = ("34.1", "21.7", "", "")
NTC_AMPLIFIED = ("35.0", "640.2", "", "31.40")

CONTROLS = [("PKO-1", ALLELE_1), ("PKO-2", ALLELE_2), ("PKO-3", HETERO), ("NTC", NTC_CLEAN)]


def wells():
    for row in "ABCDEFGH":
        for col in range(1, 13):
            yield f"{row}{col:02d}"


def export(plate):
    """plate: list of (target, sample, signal)."""
    lines = ["Run Information\tdemo plate", "Data File\tdemo.pcrd", ""]
    lines.append("\t".join(HEADER))
    for well, (target, sample, (fam_rfu, hex_rfu, fam_cq, hex_cq)) in zip(wells(), plate):
        content = "NTC" if sample.upper() == "NTC" else "Unkn"
        lines.append("\t".join([well, "FAM", target, content, sample, fam_cq or "NaN", "", fam_rfu]))
        lines.append("\t".join([well, "HEX", target, content, sample, hex_cq or "NaN", "", hex_rfu]))
    return "\r\n".join(lines) + "\r\n"


def controls(target, overrides=None):
    overrides = overrides or {}
    return [(target, name, overrides.get(name, signal)) for name, signal in CONTROLS]


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def main():
    samples = [
        ("Иванов И.И.", ALLELE_1, HETERO),
        ("Petrov, P.", HETERO, ALLELE_2),
        ('S-03 "repeat"', ALLELE_2, ALLELE_1),
        ("S-04", NO_CALL, HETERO),
    ]
    passing = controls("CYP2C19*2") + controls("SLCO1B1 T521C")
    for name, c19, slco in samples:
        passing.append(("CYP2C19*2", name, c19))
        passing.append(("SLCO1B1 T521C", name, slco))
    write(os.path.join(HERE, "..", "data", "cli_passing.txt"), export(passing))
    write(os.path.join(ROOT, "examples", "demo_run.txt"), export(passing))

    # The NTC amplifies for SLCO1B1: CYP2C19*2 passes, SLCO1B1 fails.
    partial = controls("CYP2C19*2") + controls("SLCO1B1 T521C", {"NTC": NTC_AMPLIFIED})
    for name, c19, slco in samples[:2]:
        partial.append(("CYP2C19*2", name, c19))
        partial.append(("SLCO1B1 T521C", name, slco))
    write(os.path.join(HERE, "..", "data", "cli_partial.txt"), export(partial))

    # PKO-3 gives no call for the only target: nothing passes.
    failing = controls("F2 G97A", {"PKO-3": NO_CALL}) + [("F2 G97A", "S-01", HETERO)]
    write(os.path.join(HERE, "..", "data", "cli_failing.txt"), export(failing))

    # Names with HL7 v2's delimiters and Cyrillic: each must come back from
    # the message as written.
    delimiters = controls("F5 G1601A")
    for name, signal in [("Проба|1^2~3\\4&5", HETERO), ("Сидорова А.", ALLELE_2)]:
        delimiters.append(("F5 G1601A", name, signal))
    write(os.path.join(HERE, "..", "data", "hl7_delimiters_run.txt"), export(delimiters))

    # The conclusion's cases: CYP2C19 *1/*2 (intermediate) and a CYP2C19*2
    # without a call (indeterminate); CES1 fails on its NTC (indeterminate
    # for everyone); warfarin from CYP2C9 x VKORC1; F2 and F5 both
    # heterozygous; a name with mark-up characters.
    conclusion_samples = [
        # name, CYP2C19*2, *3, *17, CYP2C9*2, CYP2C9*3, VKORC1*2, F2, F5, CES1
        ("K-01", HETERO, ALLELE_1, ALLELE_1, ALLELE_1, HETERO, HETERO, HETERO, HETERO, ALLELE_1),
        ("K-02 <R&D>", NO_CALL, ALLELE_1, HETERO, ALLELE_1, ALLELE_1, ALLELE_2, ALLELE_1, HETERO, HETERO),
    ]
    conclusion_targets = ["CYP2C19*2", "CYP2C19*3", "CYP2C19*17", "CYP2C9*2", "CYP2C9*3", "VKORC1*2",
                          "F2 G97A", "F5 G1601A", "CES1 c(-33)a"]
    conclusion = []
    for index, target in enumerate(conclusion_targets):
        overrides = {"NTC": NTC_AMPLIFIED} if target.startswith("CES1") else None
        conclusion += controls(target, overrides)
        for sample in conclusion_samples:
            conclusion.append((target, sample[0], sample[1 + index]))
    write(os.path.join(HERE, "..", "data", "conclusion_run.txt"), export(conclusion))

    # The VCF export's cases: a target absent from the plate (CYP2C19*3: not
    # examined), one failing its controls (CYP4F2*3), a sample without a
    # well for a target others have (Сидоров, CYP2C9*3), a no-call (V-02,
    # SLCO1B1), two wells that disagree, and CES1, whose allele 1 is the
    # GRCh38 reference base.
    vcf_samples = [
        # name, CYP2C19*2, *17, CES1, VKORC1*2, SLCO1B1, CYP4F2*3, F5, CYP2C9*2, CYP2C9*3
        ("V-01", ALLELE_1, HETERO, ALLELE_1, HETERO, HETERO, HETERO, ALLELE_2, None, None),
        ("V-02", HETERO, ALLELE_1, ALLELE_2, ALLELE_2, NO_CALL, ALLELE_1, ALLELE_1, HETERO, ALLELE_1),
        ("Сидоров С.С.", ALLELE_2, ALLELE_1, HETERO, ALLELE_1, ALLELE_2, ALLELE_2, HETERO, ALLELE_2, None),
    ]
    vcf_targets = ["CYP2C19*2", "CYP2C19*17", "CES1 c(-33)a", "VKORC1*2", "SLCO1B1 T521C", "CYP4F2*3",
                   "F5 G1601A", "CYP2C9*2", "CYP2C9*3"]
    vcf_plate = []
    for index, target in enumerate(vcf_targets):
        overrides = {"PKO-3": NO_CALL} if target == "CYP4F2*3" else None
        vcf_plate += controls(target, overrides)
        for sample in vcf_samples:
            if sample[1 + index] is not None:
                vcf_plate.append((target, sample[0], sample[1 + index]))
    # Two wells of one sample that disagree: "определить нельзя".
    vcf_plate.append(("VKORC1*2", "Сидоров С.С.", HETERO))
    write(os.path.join(HERE, "..", "data", "vcf_run.txt"), export(vcf_plate))


if __name__ == "__main__":
    main()
