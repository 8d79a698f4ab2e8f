<%@ LANGUAGE="JScript" %>
<%
// Lays the picture file logo.png over a gradient: once as it is, once
// stretched at half opacity, once with its white background keyed out.
var logo = Server.MapPath("logo.png");
var img = Server.CreateObject("qvImage.qvImageObject");
img.CreateObject();
img.Width = 400;
img.Height = 300;
img.SetGradientStyle(4, "#2E3B4E", "#8FB3D9");
img.SetDrawImage(logo, 20, 20, 0, 0, false, 255, "");
img.SetDrawImage(logo, 200, 20, 180, 120, true, 128, "");
img.SetDrawImage(logo, 110, 160, 0, 0, false, 255, "#FFFFFF");
img.SaveJpgToPage(90);
img.Close();
%>
