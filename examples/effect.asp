<%@ LANGUAGE="JScript" %>
<%
// A drawn scene with one effect applied: effect.asp?name=qvMosaic&amount=8
var defaults = {
    qvInvertColor: null, qvAddColorNoise: 60, qvAddMonoNoise: 60, qvSplitlight: 1,
    qvSolorize: 128, qvPosterize: 48, qvSplitBlur: 3, qvGaussianBlur: 2, qvMosaic: 8,
    qvEmboss: null, qvTile: 2, qvTrace: 1
};
var name = String(Request.QueryString("name") || "none");
var img = Server.CreateObject("qvImage.qvImageObject");
img.CreateObject();
img.Width = 200;
img.Height = 150;
img.SetGradientStyle(3, "#0B3C5D", "#F9D342");
img.SetDrawEllipse(20, 30, 90, 100, "#E15759", 2, "#FFFFFF");
img.SetDrawRectangle(110, 40, 180, 120, "#59A14F", 2, "#FFFFFF");
img.SetDrawLine(10, 140, 190, 10, 3, "#FFFFFF");
img.SetDrawText(40, 110, "qvImage", 16, "Arial", 1, "#FFFFFF", "Transparence", 0);
if (defaults.hasOwnProperty(name)) {
    var amount = Request.QueryString("amount");
    if (defaults[name] === null)
        img[name]();
    else
        img[name](amount ? parseInt(amount, 10) : defaults[name]);
}
img.SaveJpgToPage(90);
img.Close();
%>
