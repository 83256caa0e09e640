"""A person's click-through of both link dialogs on the page of merivo-host --serve, in headless Chromium: the
sample project, from the add-on's menu through the service call and the dialog to the returned name, for the cost
side (dialog 32501) and the AVA side (the definition file dialog 32504, then dialog 32502). Every item must sit at
its rectangle, the row editors where the layout puts them, and the relation lists written at the end must hold the
links made. Screenshots of each dialog go to the artifacts folder (and to $MERIVO_UPDATE_SCREENSHOTS when set).

  click_through_test.py --host merivo-host --module merivo.so --project examples/sample-project --work DIR
                        --artifacts DIR
Exits 77 (skipped) when Chromium or ChromeDriver is not on PATH.
"""

import argparse
import os
import shutil
import sys
import tempfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostrun import ServedHost  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402

ARGS = None
WAIT_SECONDS = 30
BROWSERS = ("chromium", "chromium-browser", "google-chrome", "chrome")


def find_browser():
    for name in BROWSERS:
        path = shutil.which(name)
        if path:
            return path
    return None


def start_browser(work):
    options = webdriver.ChromeOptions()
    options.binary_location = find_browser()
    for arg in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage", "--window-size=1400,1000",
                "--force-device-scale-factor=1", f"--user-data-dir={tempfile.mkdtemp(prefix='profile-', dir=work)}"):
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox does not run as root
    return webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)


class Page:
    """The page as a person uses it; each action waits until the host has answered."""

    def __init__(self, driver):
        self.d = driver

    def settle(self):
        WebDriverWait(self.d, WAIT_SECONDS).until(
            lambda d: d.execute_script("return document.body.dataset.pending === '0' && state !== null"))

    def state(self):
        return self.d.execute_script("return state")

    def dialog(self):
        return self.state()["dialog"]

    def items(self):
        return {item["number"]: item for item in self.dialog()["items"]}

    def item(self, number):
        return self.d.find_element(By.CSS_SELECTOR, f'#dialog-body [data-item="{number}"]')

    def click(self, number):
        self.item(number).find_element(By.CSS_SELECTOR, "button, input").click()
        self.settle()

    def click_row(self, list_item, row):
        # At the row's left margin, where no row editor sits.
        line = self.item(list_item).find_element(By.CSS_SELECTOR, f'.row[data-row="{row}"]')
        ActionChains(self.d).move_to_element_with_offset(line, -line.size["width"] // 2 + 4, 0).click().perform()
        self.settle()

    def type(self, number, text):
        field = self.item(number).find_element(By.CSS_SELECTOR, "input")
        field.click()
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(text, Keys.ENTER)
        self.settle()

    def choose(self, number, value):
        Select(self.item(number).find_element(By.CSS_SELECTOR, "select")).select_by_value(str(value))
        self.settle()

    def menu(self, item):
        self.d.find_element(By.CSS_SELECTOR, f'[data-menu-item="{item}"]').click()
        self.settle()

    def call_service(self, text):
        field = self.d.find_element(By.ID, "service-text")
        field.click()
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(text)
        self.d.find_element(By.ID, "service-call").click()
        self.settle()

    def answer_file(self, path):
        self.d.find_element(By.CSS_SELECTOR, f'#modal .candidate[data-path="{path}"]').click()
        self.d.find_element(By.ID, "answer-choose").click()
        self.settle()

    def cell(self, list_item, row, column):
        cells = self.items()[list_item]["list"]["rows"][row - 1]["cells"]
        return cells[column - 1]["text"] if column <= len(cells) else ""

    def rect_on_page(self, number):
        """The item's box on the page, in the dialog's coordinates."""
        return self.d.execute_script("""
            const body = document.getElementById('dialog-body').getBoundingClientRect();
            const r = document.querySelector(`#dialog-body [data-item="${arguments[0]}"]`).getBoundingClientRect();
            return [r.left - body.left, r.top - body.top, r.right - body.left, r.bottom - body.top];""", number)

    def screenshot(self, name, publish=True):
        """The open dialog; one that shows no path of this machine may be published in the documentation."""
        path = os.path.join(ARGS.artifacts, name)
        self.d.find_element(By.CSS_SELECTOR, "#dialog-area .dialog").screenshot(path)
        target = os.environ.get("MERIVO_UPDATE_SCREENSHOTS")
        if target and publish:
            os.makedirs(target, exist_ok=True)
            shutil.copy(path, os.path.join(target, name))


class ClickThrough(unittest.TestCase):
    def setUp(self):
        os.makedirs(ARGS.artifacts, exist_ok=True)
        self.host = ServedHost(ARGS.host, ARGS.module, ARGS.project, ARGS.work)
        self.addCleanup(self.host.close)
        self.driver = start_browser(ARGS.work)
        self.addCleanup(self.driver.quit)
        self.driver.get(self.host.url)
        self.page = Page(self.driver)
        self.page.settle()

    def expect_at_rectangles(self, placed):
        """Every item shown is drawn at its rectangle; `placed` gives some by the layout's arithmetic."""
        page = self.page
        for number, item in page.items().items():
            if not item["shown"]:
                self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, f'#dialog-body [data-item="{number}"]'),
                                 [], f"item {number} is hidden but drawn")
                continue
            with self.subTest(dialog=page.dialog()["id"], item=number):
                self.assertEqual([round(v) for v in page.rect_on_page(number)], item["rect"])
        for number, rect in placed.items():
            with self.subTest(dialog=page.dialog()["id"], placed=number):
                self.assertEqual(page.items()[number]["rect"], rect)
                self.assertEqual([round(v) for v in page.rect_on_page(number)], rect)

    def second_tab_is_refused(self):
        first = self.driver.current_window_handle
        self.driver.switch_to.new_window("tab")
        self.driver.get(self.host.url)
        notice = WebDriverWait(self.driver, WAIT_SECONDS).until(
            lambda d: d.find_element(By.ID, "notice-text") if d.find_element(By.ID, "notice").is_displayed() else None)
        self.assertIn("open in another browser tab", notice.text)
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "[data-menu-item]"), [])
        self.driver.close()
        self.driver.switch_to.window(first)

    def cost_side(self):
        page = self.page
        page.menu(1)
        self.assertEqual(page.state()["host"]["mode"], 1)
        item = self.driver.find_element(By.CSS_SELECTOR, '[data-menu-item="1"]')
        self.assertIn("checked", item.get_attribute("class"))
        page.call_service("Außenwand EG")
        self.assertEqual(page.dialog()["id"], 32501)
        self.expect_at_rectangles({})
        # New Name, renamed to the wall's name in the editor over the names list.
        page.click(12)
        self.assertEqual(page.cell(11, 1, 1), "__MV_0__")
        page.click_row(11, 1)
        page.type(10, "Außenwand EG")
        self.assertEqual(page.cell(11, 1, 1), "Außenwand EG")
        # Row 1: cost entry 330 on side A of a wall.
        page.click_row(22, 1)
        page.choose(18, 3)
        page.choose(20, 32603)
        self.assertEqual(page.cell(22, 1, 1), "Außenwände / vertikale Baukonstruktionen, außen")
        self.assertEqual(page.cell(22, 1, 3), "Quadratmeter")
        self.assertEqual(page.cell(22, 1, 6), "Wall surface, side A")
        # Row 2: cost entry 340 on side B, factor 0.5.
        page.click(23)
        page.choose(18, 4)
        page.choose(20, 32603)
        page.choose(21, 2)
        page.type(19, "0.5")
        self.assertEqual(page.cell(22, 2, 2), "0.50")
        # The editors over row 2 of list 22 (tabs 10-250 254-314 ... 373-413 417-597, rows 22 high) and the
        # headings over their columns.
        self.expect_at_rectangles({18: [30, 304, 270, 324], 19: [274, 304, 334, 324], 20: [393, 304, 433, 324],
                                   21: [437, 304, 617, 324], 25: [30, 262, 230, 278], 26: [274, 262, 334, 278],
                                   27: [393, 262, 433, 278], 28: [437, 262, 597, 278]})
        # A comma reads as the decimal mark too; a factor that is not a number is refused on the page, names
        # the field by its heading and changes nothing.
        page.type(19, "0,5")
        self.assertEqual(page.cell(22, 2, 2), "0.50")
        page.type(19, "abc")
        error = self.driver.find_element(By.ID, "error")
        self.assertTrue(error.is_displayed())
        self.assertIn("the field 'Factor' is not a number", error.text)
        self.assertEqual(page.cell(22, 2, 2), "0.50")
        self.assertEqual(self.page.item(19).find_element(By.CSS_SELECTOR, "input").get_attribute("value"), "0.5")
        self.driver.find_element(By.ID, "error-close").click()
        page.click(14)
        self.assertEqual(page.dialog()["status"], "The cost relation list was saved.")
        page.screenshot("cost-dialog.png")
        page.click(1)
        self.assertIsNone(page.dialog())
        self.assertEqual(page.state()["host"]["lastService"]["result"], 0)
        self.assertEqual(self.driver.find_element(By.ID, "returned-name").text, "Außenwand EG")

    def ava_side(self):
        page = self.page
        page.menu(2)
        self.assertEqual(page.state()["host"]["mode"], 2)
        # First use: dialog 32504 comes up and asks for a definition file at once.
        page.call_service("LV Außenwand EG")
        self.assertEqual(page.dialog()["id"], 32504)
        self.assertEqual(page.state()["waiting"], "file")
        self.assertTrue(self.driver.find_element(By.ID, "modal").is_displayed())
        self.driver.save_screenshot(os.path.join(ARGS.artifacts, "open-file-question.png"))
        page.answer_file("Definitionsdateien/Rohbau.txt")
        self.assertFalse(self.driver.find_element(By.ID, "modal").is_displayed())
        page.click(32)
        page.type(29, "1")
        page.click(6)
        page.answer_file("Definitionsdateien/Ausbau.txt")
        page.type(29, "1")
        page.type(30, "2")
        self.assertEqual([row["cells"][0]["text"] for row in page.items()[5]["list"]["rows"]],
                         ["Rohbau.txt", "Ausbau.txt"])
        self.expect_at_rectangles({})
        page.screenshot("definition-files.png", publish=False)  # shows the file's full path
        page.click(1)
        self.assertEqual(page.dialog()["id"], 32502)
        self.assertEqual(len(page.items()[18]["iconPopup"]["entries"]), 2)
        page.click(13)
        page.click_row(12, 1)
        page.type(11, "LV Außenwand EG")
        page.click_row(23, 1)
        page.choose(19, 4)
        page.choose(21, 32603)
        self.assertEqual(page.cell(23, 1, 2), "Außenmauerwerk")
        self.assertEqual(page.cell(23, 1, 8), "Wall surface, side A")
        page.click(24)
        page.choose(18, 2)
        page.choose(19, 2)
        page.choose(21, 32603)
        self.assertEqual(page.cell(23, 2, 2), "Außenputz")
        page.click(24)
        page.choose(21, 32603)
        page.choose(22, 2)
        self.assertEqual(page.cell(23, 3, 2), "Innenputz")
        self.assertEqual(page.cell(23, 3, 8), "Wall surface, side B")
        # The editors over row 3 of list 23 (tabs 10-110 114-234 238-378 ... 491-531 535-680, rows 22 high);
        # editor 22 is 145 wide, grown by the 25 units left over.
        self.expect_at_rectangles({18: [30, 326, 130, 346], 19: [134, 326, 254, 346], 20: [258, 326, 398, 346],
                                   21: [511, 326, 551, 346], 22: [555, 326, 700, 346], 11: [30, 76, 254, 94]})
        page.screenshot("ava-dialog.png")
        page.click(1)
        self.assertIsNone(page.dialog())
        self.assertEqual(self.driver.find_element(By.ID, "returned-name").text, "LV Außenwand EG")

    def link_report(self):
        page = self.page
        page.menu(3)
        self.assertEqual(page.state()["waiting"], "alert")
        modal = self.driver.find_element(By.ID, "modal")
        self.assertTrue(modal.is_displayed())
        self.assertIn("Links by Cost Entry.csv, lines: 9", modal.text)
        self.assertIn("Links by AVA Item.csv, lines: 17", modal.text)
        modal.find_element(By.CSS_SELECTOR, '[data-button="1"]').click()
        page.settle()
        self.assertFalse(modal.is_displayed())
        # A command, not a mode: the page draws no check mark on it, the mode's mark stays.
        report = self.driver.find_element(By.CSS_SELECTOR, '[data-menu-item="3"]')
        self.assertEqual(report.text, "Link Report")
        self.assertNotIn("checked", report.get_attribute("class"))
        mode_item = self.driver.find_element(By.CSS_SELECTOR, '[data-menu-item="2"]')
        self.assertIn("checked", mode_item.get_attribute("class"))
        self.assertEqual(page.state()["host"]["mode"], 2)

    def test_both_link_dialogs(self):
        self.second_tab_is_refused()
        self.cost_side()
        self.ava_side()
        self.link_report()
        self.driver.find_element(By.ID, "end-session").click()
        WebDriverWait(self.driver, WAIT_SECONDS).until(lambda d: d.execute_script("return state.ended"))
        # Exit 1, as an interactive session with a failed command: the factor "abc" was refused.
        self.assertIn("The session has ended (merivo-host exit 1)", self.driver.find_element(By.ID, "notice-text").text)
        self.assertEqual(self.host.wait(), 1, self.host.transcript()[-2000:])

        data = os.path.join(self.host.project, "Merivo Data")

        def read(name):
            with open(os.path.join(data, name), "rb") as f:
                return f.read()

        self.assertEqual(read("CostRelations.txt"),
                         b"DIN 276\r\nAu\xdfenwand EG;3;3;1.00\r\nAu\xdfenwand EG;4;4;0.50\r\n")
        self.assertEqual(read("AvaRelations.txt"),
                         b"DIN 276\r\nLV Au\xdfenwand EG;3;01.0020;Ausbau.txt\r\n"
                         b"LV Au\xdfenwand EG;4;01.0010;Ausbau.txt\r\n"
                         b"LV Au\xdfenwand EG;3;Au\xdfenmauerwerk;Rohbau.txt\r\n")
        self.assertTrue(read("Links by Cost Entry.csv").startswith(b"\xef\xbb\xbfCode;Text;Group;"))
        for part in ("Außenwand EG.lpo", "LV Außenwand EG.lpo"):
            self.assertTrue(os.path.isfile(os.path.join(data, part)), part)
        transcript = self.host.transcript()
        self.assertIn("HandleServiceCall -> 0, text 'LV Außenwand EG'", transcript)
        # The page's typing went through the session as its commands, the refused one too.
        self.assertIn('merivo> set-text 19 "0.5"', transcript)
        self.assertIn('merivo> set-text 19 "0,5"', transcript)
        self.assertIn('rejected: "abc" typed into the field \'Factor\' is not a number', transcript)


class ThePage(unittest.TestCase):
    """The cost link dialog by keyboard alone, the alert's focus, the dialog in view at the screen sizes people
    use, and the links to the link report's files."""

    def setUp(self):
        work = ARGS.work + "-keyboard"
        self.host = ServedHost(ARGS.host, ARGS.module, ARGS.project, work)
        self.addCleanup(self.host.close)
        self.driver = start_browser(work)
        self.addCleanup(self.driver.quit)
        self.driver.get(self.host.url)
        self.page = Page(self.driver)
        self.page.settle()

    def focused(self):
        """Where the focus is: ("item", N) in the dialog, ("button", N) in an alert, or the element's id."""
        return tuple(self.driver.execute_script("""
            const a = document.activeElement;
            if (a.closest('#modal')) return ['button', a.dataset.button ? Number(a.dataset.button) : a.id];
            const item = a.closest('#dialog-body [data-item]');
            return item ? ['item', Number(item.dataset.item)] : ['id', a.id || a.tagName];"""))

    def keys(self, *keys):
        ActionChains(self.driver).send_keys(*keys).perform()
        self.page.settle()

    def tab_to(self, number, most=60):
        """Tabs forward until dialog item `number` has the focus."""
        for _ in range(most):
            if self.focused() == ("item", number):
                return
            self.keys(Keys.TAB)
        self.fail(f"Tab does not reach item {number}")

    def test_a_cost_link_by_keyboard(self):
        page = self.page
        page.menu(1)
        field = self.driver.find_element(By.ID, "service-text")
        field.send_keys("Innenwand", Keys.ENTER)
        page.settle()
        self.assertEqual(page.dialog()["id"], 32501)
        # New Name, by Enter; the focus stays on the button through the redraw.
        self.tab_to(12)
        self.keys(Keys.ENTER)
        self.assertEqual(page.cell(11, 1, 1), "__MV_0__")
        self.assertEqual(self.focused(), ("item", 12))
        # Tab reaches the names list; Down picks the new name, whose editor is next.
        self.tab_to(11)
        self.keys(Keys.DOWN)
        self.assertTrue(page.items()[11]["list"]["rows"][0]["selected"])
        self.assertEqual(self.focused(), ("item", 11))
        self.keys(Keys.TAB)
        self.assertEqual(self.focused(), ("item", 10))
        ActionChains(self.driver).key_down(Keys.CONTROL).send_keys("a").key_up(Keys.CONTROL).perform()
        self.keys("Innenwand", Keys.ENTER)
        self.assertEqual(page.cell(11, 1, 1), "Innenwand")
        self.assertEqual(self.focused(), ("item", 10))
        # The rows list: Down picks row 1, and its editors take the cost entry and the quantity field.
        self.tab_to(22)
        self.keys(Keys.DOWN)
        self.assertTrue(page.items()[22]["list"]["rows"][0]["selected"])
        self.tab_to(18)
        before = page.items()[18]["iconPopup"]["selected"]
        self.keys(Keys.DOWN)
        self.assertEqual(page.items()[18]["iconPopup"]["selected"], before + 1)
        self.assertNotEqual(page.cell(22, 1, 1), "")
        self.assertEqual(self.focused(), ("item", 18))
        # Escape away from the fields closes the dialog; the links are not saved, so the alert asks first. It
        # starts on its default button, Tab stays inside it, and Escape answers Cancel, its last button.
        self.tab_to(22)
        self.keys(Keys.ESCAPE)
        self.assertEqual(page.state()["question"]["id"], 32501)
        self.assertEqual(self.focused(), ("button", 1))
        seen = set()
        for _ in range(4):
            self.keys(Keys.TAB)
            seen.add(self.focused())
        self.assertEqual(seen, {("button", 1), ("button", 2)})
        self.keys(Keys.SHIFT, Keys.TAB)
        self.assertIn(self.focused(), seen)
        self.keys(Keys.ESCAPE)
        self.assertNotIn("question", page.state())
        self.assertEqual(page.dialog()["id"], 32501)
        self.assertEqual(self.focused(), ("item", 22))
        # Save by Enter, then OK by Enter: the name goes back to the host.
        self.tab_to(14)
        self.keys(Keys.ENTER)
        self.assertEqual(page.dialog()["status"], "The cost relation list was saved.")
        self.tab_to(1)
        self.keys(Keys.ENTER)
        self.assertIsNone(page.dialog())
        self.assertEqual(self.driver.find_element(By.ID, "returned-name").text, "Innenwand")

    def test_the_dialog_in_view(self):
        page = self.page
        page.menu(1)
        page.call_service("Innenwand")
        # A factor that is not a number brings up the error banner.
        page.click(12)
        page.click(23)
        page.type(19, "x")
        self.assertTrue(self.driver.find_element(By.ID, "error").is_displayed())
        cases = [
            # name, CSS pixels of the page's viewport (the screen less the browser's own bars), zoom
            ("1280x800", 1280, 800 - 110, 1),
            ("1920x1080 at 150%", 1920 // 1.5, (1080 - 110) // 1.5, 1.5),
        ]
        for name, width, height, zoom in cases:
            with self.subTest(name):
                self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                    "width": int(width), "height": int(height), "deviceScaleFactor": zoom, "mobile": False})
                view = self.driver.execute_script("""
                    const box = document.querySelector('#dialog-area .dialog').getBoundingClientRect();
                    const ok = document.querySelector('#dialog-body [data-item="1"]').getBoundingClientRect();
                    const cancel = document.querySelector('#dialog-body [data-item="2"]').getBoundingClientRect();
                    return {bottom: Math.max(box.bottom, ok.bottom, cancel.bottom), right: box.right,
                            width: innerWidth, height: innerHeight, scrolled: scrollY};""")
                self.assertLessEqual(view["bottom"], view["height"], view)
                self.assertLessEqual(view["right"], view["width"], view)
                self.assertEqual(view["scrolled"], 0)
        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


    def test_download_links(self):
        data = os.path.join(self.host.project, "Merivo Data")
        with open(os.path.join(data, "Changes.csv"), "wb") as f:
            f.write(b"\xef\xbb\xbfWhen;What\r\n")
        with open(os.path.join(data, "Other.csv"), "wb") as f:
            f.write(b"not offered")
        self.page.menu(1)  # a new state: the page looks at the folder again
        links = WebDriverWait(self.driver, WAIT_SECONDS).until(
            lambda d: d.find_elements(By.CSS_SELECTOR, "#downloads a[data-file]"))
        self.assertEqual([link.get_attribute("download") for link in links], ["Changes.csv"])
        href = urllib.parse.urlsplit(links[0].get_attribute("href"))
        status, headers, body = self.host.response("GET", f"{href.path}?{href.query}")
        self.assertEqual(status, 200)
        self.assertEqual(body, b"\xef\xbb\xbfWhen;What\r\n")
        self.assertTrue(headers["Content-Disposition"].startswith('attachment; filename="Changes.csv"'))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("--host", "--module", "--project", "--work", "--artifacts"):
        parser.add_argument(name, required=True)
    ARGS, rest = parser.parse_known_args()
    missing = [name for name, found in (("chromium", find_browser()), ("chromedriver", shutil.which("chromedriver")))
               if not found]
    if missing:
        print(f"skipped: {' and '.join(missing)} not on PATH (Debian: apt-get install chromium chromium-driver)")
        sys.exit(77)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
