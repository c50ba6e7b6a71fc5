// Runs before the page is drawn, as a plain script: a page served over HTTP
// hides its notice that it must be served. Opened as a file (file://), the
// browser runs neither the page's modules nor its worker, and the notice
// stays; where it does not run this script either, the notice stays too.
"use strict";
if (location.protocol !== "file:") document.documentElement.classList.add("served");
