; Host-port firmware: every word the host writes comes back plus one, from a
; long receive interrupt; the main program counts its loops in r5.
	org	p:$0
	jmp	start
	org	p:$60
	jsr	rxint
	org	p:$100
; a56 encodes only movep and the bit-jump forms as peripheral (pp) addresses
start	move	#>$40,y0
	movep	y0,x:$ffc4
	move	#>$01,y0
	movep	y0,x:$ffc2
	move	#>1,x0
	move	#0,r5
	andi	#$fc,mr
loop	move	(r5)+
	jmp	loop
rxint	movep	x:$ffc6,a
	add	x0,a
wtx	jclr	#1,x:$ffc3,wtx
	movep	a,x:$ffc7
	rti
