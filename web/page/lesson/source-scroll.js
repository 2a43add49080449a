// Scrolls the source box only ever to the start of a line, so that no line stands cut at its
// top, with each line's place read to the fraction of a pixel: a scroll a pixel short of a line's
// end would leave that line cut at the foot.

// Where ELEMENT, a line of the source box BOX, stands in the box's scrolled content.
export function placeInBox(box, element) {
  const origin = box.getBoundingClientRect().top + box.clientTop - box.scrollTop;
  const { top, bottom } = element.getBoundingClientRect();
  return { top: top - origin, bottom: bottom - origin };
}

// Scrolls BOX to the first start of one of its LINES at or past LEAST that it can scroll to, or,
// where it cannot scroll so far, to the last that it can.
export function scrollToLineStart(box, lines, least) {
  const starts = lines.map((element) => placeInBox(box, element).top);
  const most = box.scrollHeight - box.clientHeight;
  box.scrollTop = Math.ceil(
    starts.find((start) => start >= least && start <= most) ??
      starts.findLast((start) => start <= most),
  );
}
