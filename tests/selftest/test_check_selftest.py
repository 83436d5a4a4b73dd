#!/usr/bin/python3
"""The headless run's checker on its own: line groups, the test-by-test report and the regeneration."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_selftest as c  # noqa: E402

RUN = [
    "Starting CLAY Unit tests",
    "starting test 1: AutoLoad Vehicle Library Test",
    "finished test: PASSED",
    "finished test: PASSED",
    "Finishing CLAY Unit tests",
    "Starting PRK Unit tests",
    "starting test 2: Create parking Row",
    "sub test 2.1: Get Standard finished test: PASSED",
    "sub test 2.2: Calculated bay/bays finished test: FAILED",
    "sub test 2.3: Draw 2 roadmarking count finished test: PASSED",
    "sub test 2.4: Draw 15 Row (plotting) roadmarking count finished test: FAILED",
    "finished test: FAILED",
    "Finishing PRK Unit tests",
    "Self tests result: -1",
]


class LineGroups(unittest.TestCase):
    def test_groups_match_any_of_their_texts_and_nothing_else(self):
        cases = [
            ("finished test: {PASSED|FAILED}", "finished test: PASSED", True),
            ("finished test: {PASSED|FAILED}", "finished test: FAILED", True),
            ("finished test: {PASSED|FAILED}", "finished test: PASSED ", False),
            ("finished test: {PASSED|FAILED}", "finished test: {PASSED|FAILED}", False),
            ("Self tests result: {1|-1}", "Self tests result: -11", False),
            ("GUID {8e98d3c9}", "GUID {8e98d3c9}", True),  # braces without "|" are plain text
            ("a.b (c) [d]*", "a.b (c) [d]*", True),
            ("a.b (c) [d]*", "aXb (c) [d]", False),
        ]
        for expected, actual, matches in cases:
            self.assertEqual(c.line_matches(expected, actual), matches, (expected, actual))


class Report(unittest.TestCase):
    def test_a_changed_line_names_its_test_only(self):
        actual = list(RUN)
        actual[2] = "finished test: FAILED"
        report = "\n".join(c.compare(RUN, actual))
        self.assertIn("== test: AutoLoad Vehicle Library Test: lines differ", report)
        self.assertNotIn("Create parking Row", report)

    def test_missing_and_extra_tests_are_named(self):
        actual = RUN[:1] + RUN[5:] + ["starting test 9: Extra", "finished test: PASSED"]
        report = "\n".join(c.compare(RUN, actual))
        self.assertIn("== test: AutoLoad Vehicle Library Test: expected, missing from the run", report)
        self.assertIn("== test: Extra: in the run, not expected", report)
        self.assertNotIn("Create parking Row", report)

    def test_a_run_as_expected_reports_nothing(self):
        self.assertEqual(c.compare(RUN, RUN), [])


PASSING = [l.replace("FAILED", "PASSED") for l in RUN[:-1]] + ["Self tests result: 1"]


class Failures(unittest.TestCase):
    def test_a_passing_run_has_none(self):
        self.assertEqual(c.failures(PASSING), [])

    def test_a_failed_sub_test_a_failed_test_and_the_result_each_fail(self):
        cases = [
            (7, "sub test 2.1: Get Standard finished test: FAILED"),
            (8, "sub test 2.2: Calculated bay/bays finished test: FAILED"),
            (2, "finished test: FAILED"),
            (13, "Self tests result: -1"),
        ]
        for index, line in cases:
            run = list(PASSING)
            run[index] = line
            self.assertEqual(c.failures(run), [line], line)

    def test_a_missing_result_line_fails(self):
        self.assertEqual(c.failures(PASSING[:-1]), ["no result line"])

    def test_a_missing_line_fails_the_comparison(self):
        report = c.compare(PASSING, PASSING[:8] + PASSING[9:])
        self.assertTrue(any("Create parking Row" in r for r in report), report)


class LaxExpectations(unittest.TestCase):
    def test_groups_that_let_a_failure_through_are_refused(self):
        cases = [
            ("finished test: {PASSED|FAILED}", True),
            ("sub test 43.4: Calculated bay/bays finished test: {PASSED|FAILED}", True),
            ("Self tests result: {1|-1}", True),
            ("Created Test Standard Filename:- <root>/JTNSTD{A1|B2}.tmp", False),
            ("finished test: PASSED", False),
            ("GUID {8e98d3c9}", False),
        ]
        for line, lax in cases:
            self.assertEqual(c.accepts_failure(line), lax, line)


class Regeneration(unittest.TestCase):
    def test_every_outcome_is_written_as_the_run_gave_it(self):
        self.assertEqual(c.regenerate(RUN, None), RUN)

    def test_groups_of_the_old_file_that_still_match_survive_unless_they_accept_a_failure(self):
        old = list(RUN)
        old[7] = "sub test 2.1: Get {Standard|Norm} finished test: PASSED"
        old[2] = "finished test: {PASSED|FAILED}"
        new = c.regenerate(RUN, old)
        self.assertEqual(new[7], "sub test 2.1: Get {Standard|Norm} finished test: PASSED")
        self.assertEqual(new[2], "finished test: PASSED")
        old[7] = "sub test 2.1: Get {Norm|Rule} finished test: PASSED"  # no longer matches: the run's line
        self.assertEqual(c.regenerate(RUN, old)[7], RUN[7])

    def test_root_is_replaced_in_both_separator_forms(self):
        text = "/b/r/AppData\\UTTest and \\b\\r\\x and /b/rest"
        self.assertEqual(c.substitute_root(text, "/b/r"), "<root>/AppData\\UTTest and <root>\\x and /b/rest")


class TemporaryFiles(unittest.TestCase):
    def test_files_named_as_temporary_ones_are_found_in_every_folder(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "UTTest", "Headless"))
            for name in ("UTTest/PRK1A.TMP", "UTTest/Headless/$wt2.tmp", "UTTest/keep.txt", "TMP", "a.tmpx"):
                open(os.path.join(root, name), "w").close()
            self.assertEqual(c.temporary_files(root),
                             {os.path.join("UTTest", "PRK1A.TMP"), os.path.join("UTTest", "Headless", "$wt2.tmp")})


if __name__ == "__main__":
    unittest.main()
