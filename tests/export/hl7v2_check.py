#!/usr/bin/python3
"""Reads an ORU^R01 back with Debian's python3-hl7 and checks it against the
run's JSON (viloris-cli analyze EXPORT --json --interpretation).

Usage: hl7v2_check.py MESSAGE JSON KNOWLEDGE_BASE SETTINGS_JSON

Checks the segments' order, the header, the codes, and that every call
and every phenotype, diplotype and drug equals the run's JSON; a target
that did not pass quality control or gave no call must come back as not
determined (OBX-11 X) and never with a call. Prints each fault on standard
error and exits 1 when there is one.
"""
import json
import sys

import hl7

faults = []


def check(condition, text):
    if not condition:
        faults.append(text)
    return condition


def main(message_path, json_path, kb_path, settings_path):
    raw = open(message_path, "rb").read()
    run = json.load(open(json_path, encoding="utf-8"))
    kb = json.load(open(kb_path, encoding="utf-8"))
    settings = json.load(open(settings_path, encoding="utf-8"))
    check(raw.endswith(b"\r") and b"\n" not in raw, "segments end with CR, no LF")
    message = hl7.parse(raw.decode("utf-8"))
    u = message.unescape

    msh = message.segment("MSH")
    check(str(msh(9)) == "ORU^R01^ORU_R01", f"MSH-9 {msh(9)}")
    check(str(msh(12)) == "2.5.1", f"MSH-12 {msh(12)}")
    check(str(msh(18)) == "UNICODE UTF-8", f"MSH-18 {msh(18)}")
    check(str(msh(3)) == "Viloris", f"MSH-3 {msh(3)}")
    check(u(str(msh(4))) == settings["laboratory"], f"MSH-4 {msh(4)}")
    check(u(str(msh(5))) == settings["receiving_application"], f"MSH-5 {msh(5)}")
    check(u(str(msh(6))) == settings["receiving_facility"], f"MSH-6 {msh(6)}")
    check(len(str(msh(10))) <= 20 and str(msh(10)) != "", f"MSH-10 {msh(10)}")

    # The knowledge base, independently of the program: target -> rsID, gene.
    def kb_gene(symbol):
        return next(g for g in kb["genes"] if g["gene"] == symbol)

    targets = {t["target"]: (t["rsid"], g["gene"], g["hgnc"]) for g in kb["genes"] for t in g["targets"]}
    # The calls the protocol prints, per sample and target; a target that did
    # not pass is not printed at all.
    cells = {}
    for section in run["protocol"]:
        for row in section["rows"]:
            for target, cell in zip(section["targets"], row[1:]):
                cells[(row[0], target)] = cell

    # Split into the sample groups: PID ORC OBR NTE* OBX*.
    names = [str(s[0]) for s in message]
    check(names[0] == "MSH", "MSH first")
    groups = []
    for segment in list(message)[1:]:
        if str(segment[0]) == "PID":
            groups.append([])
        check(groups != [], f"{segment[0]} before the first PID")
        if groups:
            groups[-1].append(segment)
    samples = run["interpretation"]["samples"]
    check(len(groups) == len(samples), f"{len(groups)} PIDs for {len(samples)} samples")
    for group, sample in zip(groups, samples):
        kinds = [str(s[0]) for s in group]
        check(kinds[:3] == ["PID", "ORC", "OBR"], f"group starts {kinds[:3]}")
        check(set(kinds[3:]) <= {"NTE", "OBX"}, f"group holds {set(kinds)}")
        pid, orc, obr = group[0], group[1], group[2]
        name = sample["sample"]
        check(u(str(pid(3)(1)(1))) == name, f"PID-3 {pid(3)} for {name}")
        authority = settings["identifier_system"]
        if authority.startswith("urn:oid:"):
            check(str(pid(3)(1)(4)) == "&" + authority[8:] + "&ISO", f"PID-3.4 {pid(3)(1)(4)}")
        else:
            check(u(str(pid(3)(1)(4)(2))) == authority and str(pid(3)(1)(4)(3)) == "URI",
                  f"PID-3.4 {pid(3)(1)(4)}")
        check(str(orc(1)) == "RE" and str(orc(3)) == str(obr(3)), "ORC-1 RE, ORC-3 = OBR-3")
        check(str(obr(4)) == "51969-4^Genetic analysis report^LN", f"OBR-4 {obr(4)}")
        check(str(obr(24)) == "GE" and str(obr(25)) == "F", "OBR-24 GE, OBR-25 F")

        obx = [s for s in group if str(s[0]) == "OBX"]
        for n, o in enumerate(obx, 1):
            check(str(o(1)) == str(n), f"OBX-1 {o(1)} at {n}")
            check(str(o(2)) in ("CWE", "ST", "TX"), f"OBX-2 {o(2)}")
            check(str(o(3)(1)(3)) in ("LN", "99VIL"), f"OBX-3 {o(3)}")
            check(str(o(11)) in ("F", "X"), f"OBX-11 {o(11)}")

        def find(code, sub_id):
            return [o for o in obx if str(o(3)(1)(1)) == code and str(o(4)) == sub_id]

        for g, gene in enumerate(sample["genes"], 1):
            sub = str(g)
            genotype = find("84413-4", sub)
            if check(len(genotype) == 1, f"{name} {gene['gene']}: one genotype OBX"):
                if gene["diplotype"] is None:
                    check(str(genotype[0](11)) == "X", f"{name} {gene['gene']}: indeterminate genotype is X")
                    check(u(str(genotype[0](5))) == "не определено: " + gene["reason"],
                          f"{name} {gene['gene']}: reason {genotype[0](5)}")
                else:
                    check(u(str(genotype[0](5))) == gene["diplotype"] and str(genotype[0](11)) == "F",
                          f"{name} {gene['gene']}: diplotype {genotype[0](5)} != {gene['diplotype']}")
            # A gene no drug depends on states its phenotype under the local code.
            informs = any(d["drugs"] for d in kb_gene(gene["gene"])["diplotypes"]) or \
                kb_gene(gene["gene"])["indeterminate"]["drugs"] or \
                any(gene["gene"] in c["genes"] for c in kb["combinations"])
            phenotype = find("53040-2" if informs else "PHENOTYPE", sub)
            check(not find("PHENOTYPE" if informs else "53040-2", sub), f"{name} {gene['gene']}: phenotype code")
            if check(len(phenotype) == 1, f"{name} {gene['gene']}: one phenotype OBX"):
                check(u(str(phenotype[0](5)(1)(2))) == gene["phenotype"],
                      f"{name} {gene['gene']}: phenotype {phenotype[0](5)} != {gene['phenotype']}")
            text = find("GENE-TEXT", sub)
            check(len(text) == 1 and u(str(text[0](5))) == gene["text"], f"{name} {gene['gene']}: text")
            for d, drug in enumerate(gene["drugs"], 1):
                medication = find("51963-7", f"{sub}.2.{d}")
                check(len(medication) == 1 and u(str(medication[0](5)(1)(2))) == drug["drug"],
                      f"{name} {gene['gene']}: drug {d}")
                implication = find("DRUG-TEXT", f"{sub}.2.{d}")
                check(len(implication) == 1 and u(str(implication[0](5))).startswith(drug["text"]),
                      f"{name} {gene['gene']}: drug text {d}")
            check(not find("51963-7", f"{sub}.2.{len(gene['drugs']) + 1}"), f"{name} {gene['gene']}: extra drug")

            # The gene's targets, by their rsID.
            t = 1
            gene_targets = [k for k, v in targets.items() if v[1] == gene["gene"]]
            while find("48018-6", f"{sub}.1.{t}"):
                target_sub = f"{sub}.1.{t}"
                studied = find("48018-6", target_sub)[0]
                check(str(studied(5)(1)(1)) == targets[gene_targets[0]][2] and str(studied(5)(1)(3)) == "HGNC",
                      f"{name} {target_sub}: gene {studied(5)}")
                rsid = str(find("81252-9", target_sub)[0](5)(1)(1))
                key = [k for k in gene_targets if targets[k][0] == rsid]
                check(len(key) == 1, f"{name} {target_sub}: rsID {rsid} of {gene['gene']}")
                cell = cells.get((name, key[0] if key else None))
                variant = find("69548-6", target_sub)
                call = find("CALL", target_sub)
                check(len(variant) == 1, f"{name} {target_sub}: one variant OBX")
                if cell is None or cell in ("определить нельзя", "не исследовалось"):
                    # Not reported or no call: not determined, and no call.
                    check(str(variant[0](11)) == "X" and u(str(variant[0](5))).startswith("не определено: "),
                          f"{name} {key}: not determined {variant[0](5)}")
                    check(not call and not find("53034-5", target_sub), f"{name} {key}: a call for no call")
                else:
                    check(len(call) == 1 and u(str(call[0](5))) == cell,
                          f"{name} {key}: call {call[0](5) if call else None} != {cell}")
                    check(str(variant[0](5)(1)(1)) in ("LA9633-4", "LA9634-2"), f"{name} {key}: {variant[0](5)}")
                    present = str(variant[0](5)(1)(1)) == "LA9633-4"
                    state = find("53034-5", target_sub)
                    check(len(state) == (1 if present else 0), f"{name} {key}: allelic state")
                    if state:
                        check(str(state[0](5)(1)(1)) in ("LA6706-1", "LA6705-3"), f"{name} {key}: {state[0](5)}")
                t += 1
            check(t > 1, f"{name} {gene['gene']}: no target")

    for fault in faults:
        print(fault, file=sys.stderr)
    print(f"{len(groups)} samples, {sum(1 for s in message if str(s[0]) == 'OBX')} OBX")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
