// Pixels: a frame's RGBA as the browser draws it (opaque, or with its mask
// or transparent colour), as a PNG file, and a file handed to the user.
// Nothing leaves the computer: a saved file is a link to an in-memory blob.

// The ImageData to show for a frame: the pixels as decoded, made opaque
// unless transparency is asked for (a mask plane is the alpha), or with the
// transparent colour (BMHD masking 2) cleared when it is.
export function imageData(frame, transparency) {
  const { width, height } = frame;
  if (transparency && frame.transparentRgb && !frame.hasMask) {
    if (!frame.keyed) {
      const pixels = new Uint8ClampedArray(frame.pixels);
      const [r, g, b] = frame.transparentRgb;
      for (let i = 0; i < pixels.length; i += 4)
        if (pixels[i] === r && pixels[i + 1] === g && pixels[i + 2] === b) pixels[i + 3] = 0;
      frame.keyed = new ImageData(pixels, width, height);
    }
    return frame.keyed;
  }
  // The library gives alpha for a mask plane, a transparent colour and an
  // alpha channel alike: without transparency every pixel is shown opaque.
  if (!transparency) {
    if (frame.opaque === undefined) {
      const p = frame.pixels;
      let seeThrough = false;
      for (let i = 3; i < p.length && !seeThrough; i += 4) seeThrough = p[i] !== 255;
      frame.opaque = null;
      if (seeThrough) {
        const pixels = new Uint8ClampedArray(p);
        for (let i = 3; i < pixels.length; i += 4) pixels[i] = 255;
        frame.opaque = new ImageData(pixels, width, height);
      }
    }
    if (frame.opaque) return frame.opaque;
  }
  const data = new Uint8ClampedArray(frame.pixels.buffer, frame.pixels.byteOffset, frame.pixels.byteLength);
  return new ImageData(data, width, height);
}

let scratch = null;
export function frameCanvas(frame, transparency) {
  scratch = scratch || document.createElement("canvas");
  scratch.width = frame.width;
  scratch.height = frame.height;
  scratch.getContext("2d").putImageData(imageData(frame, transparency), 0, 0);
  return scratch;
}

export function pngOf(frame, transparency) {
  const canvas = document.createElement("canvas");
  canvas.width = frame.width;
  canvas.height = frame.height;
  canvas.getContext("2d").putImageData(imageData(frame, transparency), 0, 0);
  return new Promise((resolve, reject) =>
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error("the browser could not make a PNG"))), "image/png"));
}

export function download(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

